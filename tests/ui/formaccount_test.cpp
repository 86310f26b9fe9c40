// The account manager on the real widgets: adding with Enter, the masked password column and
// the hide button, row selection, editing and deleting, "初期化" answered both ways, the count,
// OK writing the file (read back through the account file reader) or deleting it, a failed
// save reported, cancel leaving everything as it was, line breaks and tabs never reaching a
// record; and a picture of the window with sample accounts.
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AccountAccess.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "ui/FormAccount.h"
#include "ui/UiMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0))};
    HeadlessHost host;
    AppContext ctx{clock, host};
    Fixture() {
        ctx.startup.dataFolder = dir.path();
        ctx.settings.yahooEmail = u"default_id"_s;
        ctx.settings.rakutenEmail = u"me@example.jp"_s;
        UiMessageBox::ClearAnswered();
    }
    QString YahooFile() const { return dir.file(u"MultiAccountYahoo.INI"_s); }
};

QLineEdit* Field(FormAccount& w, const char* name) {
    auto* e = w.findChild<QLineEdit*>(QString::fromLatin1(name));
    EXPECT_NE(e, nullptr) << name;
    return e;
}
QTableView* Grid(FormAccount& w) {
    return w.findChild<QTableView*>(u"AccountGrid"_s);
}
QString Cell(FormAccount& w, int row, int column) {
    QAbstractItemModel* m = Grid(w)->model();
    return m->data(m->index(row, column)).toString();
}
QToolButton* Button(FormAccount& w, const QString& key) {
    auto* bar = w.findChild<QToolBar*>(u"AccountToolbar"_s);
    for (QAction* a : bar->actions())
        if (a->text() == key) return qobject_cast<QToolButton*>(bar->widgetForAction(a));
    ADD_FAILURE() << key.toStdString();
    return nullptr;
}
void ClickRow(FormAccount& w, int row) {
    QTableView* grid = Grid(w);
    const QRect r = grid->visualRect(grid->model()->index(row, 1));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
}
// Types text key by key (also characters that have no key of their own).
void Type(QWidget* w, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
// Types one entry into the fields and presses Enter in the given field.
void TypeEntry(FormAccount& w, const QString& id, const QString& password, const QString& memo,
               const char* enterIn = "MemoField") {
    for (auto [name, text] : {std::pair{"IdField", id}, std::pair{"PasswordField", password},
                              std::pair{"MemoField", memo}}) {
        QLineEdit* e = Field(w, name);
        e->clear();
        Type(e, text);
    }
    QTest::keyClick(Field(w, enterIn), Qt::Key_Return);
}

std::unique_ptr<FormAccount> Open(Fixture& f, const QString& site = u"YAHOO"_s) {
    auto w = std::make_unique<FormAccount>(f.ctx, site);
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
}

} // namespace

TEST(FormAccount, CaptionTooltipsAndEmptyState) {
    Fixture f;
    auto w = Open(f);
    EXPECT_EQ(w->windowTitle(), u"アカウント編集 - ヤフオク!"_s);
    EXPECT_EQ(w->StatusText(), u"----"_s);
    auto* hint = w->findChild<QLabel*>(u"EmptyHint"_s);
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    // It lies over the grid's empty area, not squeezed into a corner.
    EXPECT_GT(hint->width(), Grid(*w)->viewport()->width() / 2);
    EXPECT_GT(hint->height(), Grid(*w)->viewport()->height() / 2);
    EXPECT_EQ(hint->text(), u"アカウントががありません。テキストボックスで入力して下さい。"_s);
    EXPECT_EQ(Button(*w, u"パスワード隠蔽"_s)->toolTip(),
              u"押すと、パスワードを\"*\"で隠します。"_s);
    EXPECT_TRUE(w->PasswordsHidden());
    EXPECT_EQ(Field(*w, "PasswordField")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w->findChild<QPushButton*>(u"CancelButton"_s)->text(), u"キャンセル"_s);
    QAbstractItemModel* m = Grid(*w)->model();
    QStringList headers;
    for (int c = 0; c < m->columnCount(); ++c)
        headers << m->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, (QStringList{QString(), u"ID"_s, u"パスワード"_s, u"メモ"_s}));
    EXPECT_EQ(Grid(*w)->horizontalHeader()->sectionSize(0), 16);
    EXPECT_EQ(Grid(*w)->horizontalHeader()->sectionSize(1), 96);
    EXPECT_EQ(Grid(*w)->horizontalHeader()->sectionSize(3),
              std::max(0, Grid(*w)->width() - 20 - 16 - 96 - 96));
    EXPECT_EQ(w->height(), 384);
    EXPECT_EQ(w->minimumWidth(), 320);
    // Getting the focus selects a field's whole text.
    Field(*w, "MemoField")->setText(u"メモの文"_s);
    Field(*w, "IdField")->setFocus();
    Field(*w, "MemoField")->setFocus();
    EXPECT_TRUE(qvtest::WaitUntil([&] { return Field(*w, "MemoField")->selectedText() == u"メモの文"_s; }));
    Field(*w, "MemoField")->clear();
    // Clicking into an empty grid does nothing.
    QTest::mouseClick(Grid(*w)->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(Field(*w, "IdField")->text(), QString());

    auto r = Open(f, u"RAKUTEN"_s);
    EXPECT_EQ(r->windowTitle(), u"アカウント編集 - 楽天オークション"_s);
}

TEST(FormAccount, EnterAddsMasksAndTheHideButtonUnmasks) {
    Fixture f;
    auto w = Open(f);
    TypeEntry(*w, u"alice"_s, u"secret1"_s, u"仕事用"_s, "PasswordField");
    ASSERT_EQ(w->WorkingList().size(), 1u);
    EXPECT_EQ(w->WorkingList()[0], (AccountEntry{u"alice"_s, u"secret1"_s, u"仕事用"_s}));
    // The fields are emptied and the ID field has the focus again; the new row is selected.
    EXPECT_EQ(Field(*w, "IdField")->text(), QString());
    EXPECT_EQ(Field(*w, "PasswordField")->text(), QString());
    EXPECT_TRUE(qvtest::WaitUntil([&] { return Field(*w, "IdField")->hasFocus(); }));
    EXPECT_EQ(w->SelectedRow(), 0);
    EXPECT_EQ(w->StatusText(), u"全 1 個"_s);
    EXPECT_FALSE(w->findChild<QLabel*>(u"EmptyHint"_s)->isVisible());

    TypeEntry(*w, u"bob"_s, u"pw"_s, QString(), "IdField");
    EXPECT_EQ(w->StatusText(), u"全 2 個"_s);
    EXPECT_EQ(Cell(*w, 0, 0), u"0"_s);
    EXPECT_EQ(Cell(*w, 1, 0), u"1"_s);
    EXPECT_EQ(Cell(*w, 0, 1), u"alice"_s);
    // Masked: one "*" per character, in the grid and in the field.
    EXPECT_EQ(Cell(*w, 0, 2), u"*******"_s);
    EXPECT_EQ(Cell(*w, 1, 2), u"**"_s);
    EXPECT_EQ(Cell(*w, 0, 3), u"仕事用"_s);

    // The hide button released: both show the password; the selection stays.
    ClickRow(*w, 1);
    Button(*w, u"パスワード隠蔽"_s)->click();
    EXPECT_FALSE(w->PasswordsHidden());
    EXPECT_EQ(Cell(*w, 0, 2), u"secret1"_s);
    EXPECT_EQ(Field(*w, "PasswordField")->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(w->SelectedRow(), 1);
    Button(*w, u"パスワード隠蔽"_s)->click();
    EXPECT_EQ(Cell(*w, 0, 2), u"*******"_s);
    EXPECT_EQ(Field(*w, "PasswordField")->echoMode(), QLineEdit::Password);

    // The same ID again replaces password and memo instead of adding a second entry.
    TypeEntry(*w, u"alice"_s, u"new"_s, u"私用"_s);
    ASSERT_EQ(w->WorkingList().size(), 2u);
    EXPECT_EQ(w->WorkingList()[0], (AccountEntry{u"alice"_s, u"new"_s, u"私用"_s}));
    EXPECT_EQ(w->SelectedRow(), 0);
}

TEST(FormAccount, RefusedEntriesWarnWithTheReasonAndKeepTheFields) {
    struct Case {
        QString site, id, password, reason;
    };
    const Case cases[] = {
        {u"YAHOO"_s, u"x"_s, QString(), u"ＩＤとパスワードは両方入力してください。"_s},
        {u"YAHOO"_s, QString(), u"p"_s, u"ＩＤとパスワードは両方入力してください。"_s},
        {u"YAHOO"_s, u"default_id"_s, u"p"_s,
         u"そのYahoo!JAPAN IDは、既に既定のアカウントとして登録されています。"_s},
        {u"RAKUTEN"_s, u"me@example.jp"_s, u"p"_s,
         u"そのユーザIDは、既に既定のアカウントとして登録されています。"_s},
    };
    for (const Case& c : cases) {
        Fixture f;
        auto w = Open(f, c.site);
        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        TypeEntry(*w, c.id, c.password, u"memo"_s);
        EXPECT_TRUE(w->WorkingList().empty());
        ASSERT_EQ(UiMessageBox::Answered().size(), 1);
        EXPECT_EQ(UiMessageBox::Answered()[0], u"アカウントを登録できませんでした。"_s + c.reason);
        EXPECT_EQ(Field(*w, "IdField")->text(), c.id);
        EXPECT_EQ(Field(*w, "MemoField")->text(), u"memo"_s);
    }
}

TEST(FormAccount, RowSelectionEditDeleteAndMoves) {
    Fixture f;
    f.ctx.accounts.ForRow(0) = {{u"a"_s, u"pa"_s, u"ma"_s}, {u"b"_s, u"pb"_s, u"mb"_s},
                                {u"c"_s, u"pc"_s, u"mc"_s}};
    auto w = Open(f);
    ClickRow(*w, 1);
    EXPECT_EQ(Field(*w, "IdField")->text(), u"b"_s);
    EXPECT_EQ(Field(*w, "PasswordField")->text(), u"pb"_s);
    EXPECT_EQ(Field(*w, "MemoField")->text(), u"mb"_s);
    // Edit the selected entry through the fields.
    Field(*w, "MemoField")->setText(u"changed"_s);
    QTest::keyClick(Field(*w, "MemoField"), Qt::Key_Enter);
    EXPECT_EQ(w->WorkingList()[1].Memo, u"changed"_s);

    // Moves: the selection goes with the entry; the ends change nothing.
    ClickRow(*w, 0);
    Button(*w, u"上へ"_s)->click();
    EXPECT_EQ(w->WorkingList()[0].LoginId, u"a"_s);
    Button(*w, u"下へ"_s)->click();
    EXPECT_EQ(w->WorkingList()[1].LoginId, u"a"_s);
    EXPECT_EQ(w->SelectedRow(), 1);
    ClickRow(*w, 2);
    Button(*w, u"下へ"_s)->click();
    EXPECT_EQ(w->WorkingList()[2].LoginId, u"c"_s);

    // Delete the last: the selection clamps to the new last row.
    Button(*w, u"削除"_s)->click();
    ASSERT_EQ(w->WorkingList().size(), 2u);
    EXPECT_EQ(w->SelectedRow(), 1);
    EXPECT_EQ(w->StatusText(), u"全 2 個"_s);
    // Double-clicking a row puts the focus into the ID field.
    Field(*w, "MemoField")->setFocus();
    const QRect r = Grid(*w)->visualRect(Grid(*w)->model()->index(0, 1));
    QTest::mouseClick(Grid(*w)->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(Grid(*w)->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_TRUE(qvtest::WaitUntil([&] { return Field(*w, "IdField")->hasFocus(); }));
    // The live list is untouched until OK.
    EXPECT_EQ(f.ctx.accounts.ForRow(0).size(), 3u);
}

TEST(FormAccount, ClearAsksFirst) {
    Fixture f;
    f.ctx.accounts.ForRow(0) = {{u"a"_s, u"pa"_s, {}}, {u"b"_s, u"pb"_s, {}}};
    auto w = Open(f);
    const QString question =
        u"ヤフオク!用の全アカウント(既定のアカウント以外)をクリアします。よろしいですか？"_s;
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    Button(*w, u"初期化"_s)->click();
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{question});
    EXPECT_EQ(w->WorkingList().size(), 2u);
    EXPECT_EQ(w->StatusText(), u"全 2 個"_s);

    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    Button(*w, u"初期化"_s)->click();
    EXPECT_TRUE(w->WorkingList().empty());
    EXPECT_EQ(w->StatusText(), u"0 個"_s);
    EXPECT_EQ(Grid(*w)->model()->rowCount(), 0);
    EXPECT_TRUE(w->findChild<QLabel*>(u"EmptyHint"_s)->isVisible());
}

TEST(FormAccount, WorkingListPassesTheAddRule) {
    Fixture f;
    // The default account's ID is dropped; an ID listed twice keeps the later password and memo.
    f.ctx.accounts.ForRow(0) = {{u"a"_s, u"p1"_s, u"m1"_s},
                                {u"default_id"_s, u"x"_s, {}},
                                {u"b"_s, u"pb"_s, {}},
                                {u"a"_s, u"p2"_s, u"m2"_s}};
    auto w = Open(f);
    ASSERT_EQ(w->WorkingList().size(), 2u);
    EXPECT_EQ(w->WorkingList()[0], (AccountEntry{u"a"_s, u"p2"_s, u"m2"_s}));
    EXPECT_EQ(w->WorkingList()[1].LoginId, u"b"_s);
}

TEST(FormAccount, OkWritesTheSealedFileAndReplacesTheList) {
    Fixture f;
    auto w = Open(f);
    QSignalSpy changed(w.get(), &FormAccount::AccountsChanged);
    TypeEntry(*w, u"alice"_s, u"pässwörd-1"_s, u"メモ"_s);
    TypeEntry(*w, u"bob"_s, u"hunter2"_s, QString());
    QTest::mouseClick(w->findChild<QPushButton*>(u"OkButton"_s), Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Accepted);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toString(), u"YAHOO"_s);
    ASSERT_EQ(f.ctx.accounts.ForRow(0).size(), 2u);

    const QByteArray bytes = qvtest::ReadAll(f.YahooFile());
    EXPECT_FALSE(bytes.contains("hunter2"));
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_EQ(qvtest::FileMode(f.YahooFile()), 0600);
    AccountFileContent read;
    ASSERT_TRUE(ReadAccountFile(f.YahooFile(), u"YAHOO"_s, u"default_id"_s, read));
    EXPECT_EQ(read.invalidLines, 0);
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0], (AccountEntry{u"alice"_s, u"pässwörd-1"_s, u"メモ"_s}));
    EXPECT_EQ(read.entries[1], (AccountEntry{u"bob"_s, u"hunter2"_s, QString()}));
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());
}

TEST(FormAccount, OkWithAnEmptyListDeletesTheFile) {
    Fixture f;
    f.ctx.accounts.ForRow(0) = {{u"a"_s, u"pa"_s, {}}};
    ASSERT_TRUE(SaveAccountList(f.ctx, f.YahooFile(), f.ctx.accounts.ForRow(0)));
    ASSERT_TRUE(QFile::exists(f.YahooFile()));
    auto w = Open(f);
    ClickRow(*w, 0);
    Button(*w, u"削除"_s)->click();
    EXPECT_EQ(w->StatusText(), u"----"_s);
    w->accept();
    EXPECT_FALSE(QFile::exists(f.YahooFile()));
    EXPECT_TRUE(f.ctx.accounts.ForRow(0).empty());
}

TEST(FormAccount, CancelLeavesFileAndListAsTheyWere) {
    Fixture f;
    f.ctx.accounts.ForRow(0) = {{u"a"_s, u"pa"_s, {}}};
    ASSERT_TRUE(SaveAccountList(f.ctx, f.YahooFile(), f.ctx.accounts.ForRow(0)));
    const QByteArray before = qvtest::ReadAll(f.YahooFile());
    auto w = Open(f);
    QSignalSpy changed(w.get(), &FormAccount::AccountsChanged);
    TypeEntry(*w, u"new"_s, u"pw"_s, QString());
    UiMessageBox::SetNextAnswer(MsgAnswer::Yes);
    Button(*w, u"初期化"_s)->click();
    QTest::mouseClick(w->findChild<QPushButton*>(u"CancelButton"_s), Qt::LeftButton);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    EXPECT_EQ(changed.size(), 0);
    EXPECT_EQ(qvtest::ReadAll(f.YahooFile()), before);
    ASSERT_EQ(f.ctx.accounts.ForRow(0).size(), 1u);
    EXPECT_EQ(f.ctx.accounts.ForRow(0)[0].LoginId, u"a"_s);
}

TEST(FormAccount, AFailedSaveIsReported) {
    Fixture f;
    // The data folder is a plain file: nothing can be written below it (not even as root).
    const QString notAFolder = f.dir.file(u"plain-file"_s);
    qvtest::WriteAll(notAFolder, "x");
    f.ctx.startup.dataFolder = notAFolder;
    auto w = Open(f);
    TypeEntry(*w, u"alice"_s, u"topsecret"_s, QString());
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    w->accept();
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    const QString text = UiMessageBox::Answered()[0];
    EXPECT_TRUE(text.startsWith(u"アカウントファイルを保存できませんでした。"_s));
    EXPECT_TRUE(text.contains(u"MultiAccountYahoo.INI"_s));
    EXPECT_FALSE(text.contains(u"topsecret"_s));
    // The accounts are in use even so.
    ASSERT_EQ(f.ctx.accounts.ForRow(0).size(), 1u);
}

TEST(FormAccount, LineBreaksAndTabsNeverReachARecord) {
    Fixture f;
    auto w = Open(f);
    QLineEdit* id = Field(*w, "IdField");
    QLineEdit* pw = Field(*w, "PasswordField");
    QLineEdit* memo = Field(*w, "MemoField");
    // Pasted: the clipboard's text with a tab and line breaks.
    QApplication::clipboard()->setText(u"ev\til\r\nid"_s);
    id->setFocus();
    QTest::keyClick(id, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(id->text(), u"evilid"_s);
    // Set by program or typed: the same.
    pw->setText(u"pass\nword\t2"_s);
    EXPECT_EQ(pw->text(), u"password2"_s);
    memo->setText(u"line1\nsecond\tx"_s);
    QTest::keyClick(memo, Qt::Key_Return);
    ASSERT_EQ(w->WorkingList().size(), 1u);
    EXPECT_EQ(w->WorkingList()[0], (AccountEntry{u"evilid"_s, u"password2"_s, u"line1secondx"_s}));
    w->accept();
    AccountFileContent read;
    ASSERT_TRUE(ReadAccountFile(f.YahooFile(), u"YAHOO"_s, u"default_id"_s, read));
    ASSERT_EQ(read.entries.size(), 1u);
    EXPECT_EQ(read.entries[0].Memo, u"line1secondx"_s);
    // ID and password reach the file as cleaned too.
    EXPECT_EQ(read.entries[0], (AccountEntry{u"evilid"_s, u"password2"_s, u"line1secondx"_s}));
    EXPECT_EQ(FormAccount::CleanFieldText(u"\ta\r\nb\t"_s), u"ab"_s);
}

TEST(FormAccount, PlacedBesideTheOptionsDialogAndOnTheScreen) {
    const QRect screen(0, 0, 1280, 800);
    const QSize size(480, 384);
    struct Case {
        QRect beside;
        QPoint expected;
    };
    const Case cases[] = {
        // Left edge 8 px left of the dialog's right edge, centred vertically.
        {QRect(100, 100, 500, 500), QPoint(592, 158)},
        // Beyond the right edge and above the top: pushed back onto the screen.
        {QRect(900, -300, 300, 400), QPoint(800, 0)},
        // Below the bottom.
        {QRect(10, 600, 200, 400), QPoint(202, 416)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormAccount::PlaceBeside(c.beside, size, screen).topLeft(), c.expected)
            << c.beside.x() << "," << c.beside.y();

    Fixture f;
    QWidget options;
    options.setGeometry(10, 80, 200, 500); // the offscreen screen is 800 × 600
    options.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&options));
    FormAccount w(f.ctx, u"YAHOO"_s, &options);
    EXPECT_EQ(w.geometry().left(), options.frameGeometry().right() + 1 - 8);
    EXPECT_EQ(w.geometry().center().y(), options.frameGeometry().center().y());
}

TEST(FormAccount, RendersWithMaskedPasswords) {
    Fixture f;
    f.ctx.accounts.ForRow(0) = {{u"auction_buyer01"_s, u"s3cret-pass"_s, u"仕事用の入札"_s},
                                {u"collector_taro"_s, u"another-pw"_s, u"古書・骨董品"_s},
                                {u"family_hanako"_s, u"pw"_s, u"家族用（予備）"_s}};
    auto w = Open(f);
    w->resize(580, 384);
    ClickRow(*w, 1);
    Field(*w, "IdField")->clear();
    Field(*w, "PasswordField")->clear();
    Field(*w, "MemoField")->clear();
    Type(Field(*w, "IdField"), u"new_account"_s);
    Type(Field(*w, "PasswordField"), u"typed-secret"_s);
    QCoreApplication::processEvents();
    const QImage image = w->grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/account-manager.png");
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    EXPECT_EQ(Cell(*w, 0, 2), u"***********"_s);
    // The empty list's picture as well.
    Fixture g;
    auto empty = Open(g, u"RAKUTEN"_s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(empty->grab().toImage().save(
        QStringLiteral(QUORVIN_SCREENSHOT_DIR "/account-manager-empty.png")));
}
