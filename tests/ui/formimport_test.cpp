// The import window without the browser engine: its controls and options (loaded on open,
// written on every close), the limit box and spinner, the seller-ID history, the console's
// 8192-character rule, the drop area, Ctrl+V by focus, the export and CSV buttons, Shift's
// taller window, the help links, and the drop imports against the site simulator: the
// controls while a run goes on, closing while it runs (the window outlives the loop), the
// CSV question for dropped files.
#include "GridSamples.h"
#include "ItemSim.h"
#include "UiTestUtil.h"
#include "report/Console.h"
#include "store/SettingsStore.h"
#include "io/TaskCsv.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "ui/FormImport.h"
#include "ui/UiMessageBox.h"
#include "util/Codec.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The number is padded to two digits, so 1 gives an address ending in x400000001 and 9 one ending
// in x400000009. These are the IDs of the items set up in the fixture. A number of 100 or more
// would lengthen the ID and match no item there.
QString ItemUrl(int n) {
    return u"http://page.auctions.yahoo.co.jp/jp/auction/x4000000%1"_s.arg(n, 2, 10, QChar(u'0'));
}

// Any message box that opens although no answer was queued is closed and reported: a test
// must never hang in a modal loop.
class BoxWatchdog {
public:
    // A modal box runs its own event loop, so this timer still fires while the test's code is
    // blocked inside the box. The connection needs no receiver object, because the timer is a
    // member and takes the connection with it when it is destroyed.
    BoxWatchdog() {
        m_timer.setInterval(100);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            // Only message boxes are closed. The import window can be the active modal widget
            // itself, as it is under FormImport::Run, and the cast then gives null and leaves it
            // open.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                ADD_FAILURE() << "unexpected box: " << box->text().toStdString();
                box->reject();
            }
        });
        m_timer.start();
    }
    // For a test that answers real boxes itself.
    void Stop() { m_timer.stop(); }

private:
    QTimer m_timer;
};

// Test windows are locals, so they are destroyed before these members. That order matters: the
// launch recorders made by Open capture this fixture and append to launched.
class FormImportTest : public qvtest::ItemSim {
protected:
    // The context has to exist and be wired before it is changed here. The data folder is pointed
    // at the temporary one before a window or store is opened, so options and seller IDs go there
    // and each test begins without stored ones.
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        // Six auctions on sale and one that has ended.
        Scenario(R"({"items": {
            "x400000001": {"title": "腕時計", "price": 1000, "bids": 3, "endsInSeconds": 7200},
            "x400000002": {"title": "時計バンド", "price": 500, "bids": 0, "endsInSeconds": 3600},
            "x400000003": {"title": "懐中時計", "price": 3000, "bids": 1, "endsInSeconds": 9000},
            "x400000004": {"title": "置き時計", "price": 800, "bids": 0, "endsInSeconds": 5000},
            "x400000005": {"title": "掛け時計", "price": 1200, "bids": 2, "endsInSeconds": 6000},
            "x400000006": {"title": "砂時計", "price": 300, "bids": 0, "endsInSeconds": 4000},
            "x400000009": {"title": "終わった品", "price": 700, "bids": 1, "endsInSeconds": -600}}})");
        // The record of answered boxes is static and so outlives a single test. It is cleared at
        // both ends, since many tests compare the whole list or its size.
        UiMessageBox::ClearAnswered();
    }
    void TearDown() override { UiMessageBox::ClearAnswered(); }

    // Without a startProgram hook both launch hooks are replaced by recorders, so no program or
    // browser starts. A caller that passes its own startProgram has to set openWithDesktop too,
    // because only the first is looked at. The wait for activation matters to tests that send keys
    // or depend on focus.
    std::unique_ptr<FormImport> Open(FormImportHooks hooks = {}) {
        if (!hooks.launch.startProgram) {
            hooks.launch.startProgram = [this](const QString& program, const QStringList& args,
                                               const QString&) {
                launched << program + u' ' + args.join(u' ');
                return true;
            };
            hooks.launch.openWithDesktop = [this](const QUrl& url) {
                launched << url.toString();
                return true;
            };
        }
        auto w = std::make_unique<FormImport>(ctx, nullptr, std::move(hooks));
        w->show();
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w.get()));
        return w;
    }
    // Searches the window's whole tree by object name and type. A miss is reported with the name
    // that was asked for, so a renamed control can be recognised in the test output.
    template <class T> static T* Find(QWidget& w, const QString& name) {
        T* child = w.findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    // Lines are joined with CR LF and written as UTF-8, without a line end after the last one.
    // Addresses on the last line must therefore be found without a terminator.
    QString TextFile(const QString& name, const QStringList& lines) {
        const QString path = dir.file(name);
        qvtest::WriteAll(path, lines.join(u"\r\n"_s).toUtf8());
        return path;
    }
    // Asks a newly made store and not ctx.settings, so it shows what was written and not just what
    // the context holds. The default "(none)" tells a key that was never written from one with an
    // empty value.
    QString ReadSetting(const char* key) {
        SettingsStore store(ctx.startup);
        return store.Read(u"IMPORT"_s, QString::fromLatin1(key), u"(none)"_s);
    }

    qvtest::TempDir dir;
    BoxWatchdog watchdog;
    QStringList launched;
};

} // namespace

TEST_F(FormImportTest, OpensWithTheStoredOptionsAndWritesThemOnEveryClose) {
    {
        // The inner block ends the store's life before the window opens. The four values are, in
        // order: use default, bid price adjustment, limit, confirm by page. {1, 2, 37, 0} differs
        // from what the test writes later in every position, so a field that is not saved shows
        // up.
        SettingsStore store(ctx.startup);
        WriteImportOptions(store, ImportOptions{1, 2, 37, 0});
    }
    ctx.settings.savedSearches = {{u"カメラ"_s, u"http://a/1"_s}, {u"時計"_s, u"http://a/2"_s}};
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), u"インポート"_s);
    EXPECT_TRUE(Find<QCheckBox>(*w, u"CheckUseDefault"_s)->isChecked());
    EXPECT_FALSE(Find<QCheckBox>(*w, u"CheckConfirmByPage"_s)->isChecked());
    auto* adjust = Find<QComboBox>(*w, u"ComboBidPrice"_s);
    EXPECT_EQ(adjust->currentIndex(), 2);
    EXPECT_EQ(adjust->currentText(), u"インポートしない"_s);
    EXPECT_EQ(Find<QLineEdit>(*w, u"TextLimit"_s)->text(), u"37"_s);
    EXPECT_EQ(w->CurrentImportOptions(), (ImportOptions{1, 2, 37, 0}));
    // The saved searches, the first one selected.
    auto* searches = Find<QComboBox>(*w, u"ComboMyShortCut"_s);
    ASSERT_EQ(searches->count(), 2);
    EXPECT_EQ(searches->currentIndex(), 0);
    EXPECT_EQ(searches->itemText(1), u"時計"_s);
    // The console greets, then asks for a button or a drop.
    EXPECT_EQ(w->ConsoleText(), FormImport::kWelcome + u"\r\n\r\n"_s +
                                    u"←実行したいボタンを押すか、URLをドラッグ＆ドロップしてください。"_s);
    // The buttons of the window are there, the shrink button hidden until Shift grows it.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(Find<QPushButton>(*w, u"CommandImport"_s + QString::number(i))->isVisible());
    EXPECT_FALSE(Find<QPushButton>(*w, u"CommandShrink"_s)->isVisible());
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"キャンセル"_s);

    // Changed controls are written by the close.
    for (const char16_t* name : {u"CheckUseDefault", u"CheckConfirmByPage"}) {
        // The click goes 8 pixels from the left edge, onto the check mark. The clickable part of a
        // check box can be narrower than the widget, so a click in the centre of a wide one might
        // do nothing.
        auto* box = Find<QCheckBox>(*w, QString::fromUtf16(name));
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    adjust->setCurrentIndex(0);
    auto* limit = Find<QLineEdit>(*w, u"TextLimit"_s);
    // With the old text selected, the typed digits replace it. Without this they would be added to
    // the stored 37.
    limit->selectAll();
    QTest::keyClicks(limit, u"250"_s);
    // The cancel button only closes the window; it does not discard changes. From {1, 2, 37, 0}
    // the two clicks, the new index and the typed limit make {0, 0, 250, 1}.
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandCancel"_s), Qt::LeftButton);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ReadSetting("USE DEFAULT"), u"0"_s);
    EXPECT_EQ(ReadSetting("ADJUST BID PRICE"), u"0"_s);
    EXPECT_EQ(ReadSetting("LIMIT"), u"250"_s);
    EXPECT_EQ(ReadSetting("CONFIRM BY PAGE"), u"1"_s);
    // The close updates the options in the context as well as the stored ones, so both are
    // checked.
    EXPECT_EQ(ctx.settings.import, (ImportOptions{0, 0, 250, 1}));

    // A new window reads them back.
    auto again = Open();
    EXPECT_EQ(again->CurrentImportOptions(), (ImportOptions{0, 0, 250, 1}));
    EXPECT_EQ(Find<QComboBox>(*again, u"ComboMyShortCut"_s)->count(), 2);
}

TEST_F(FormImportTest, DefaultsWithoutStoredOptionsAndNoSavedSearchSelected) {
    auto w = Open();
    EXPECT_EQ(w->CurrentImportOptions(), ImportOptions{});
    EXPECT_EQ(Find<QComboBox>(*w, u"ComboMyShortCut"_s)->currentIndex(), -1);
    // The saved-search button then stops with the box, before anything else happens.
    const QString console = w->ConsoleText();
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandImport1"_s), Qt::LeftButton);
    // Two records are in use: warnings and questions asked through the host land in host.messages,
    // while completion boxes land in UiMessageBox::Answered(). A test that expects silence has to
    // look at the right one.
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"保存した検索条件が選ばれていないので、実行できません。"_s);
    EXPECT_EQ(w->ConsoleText(), console);
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty()); // no completion box
    // So does the seller button without an ID.
    Find<QComboBox>(*w, u"ComboYahooID"_s)->setEditText(u"  "_s);
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandImport2"_s), Qt::LeftButton);
    ASSERT_EQ(host.messages.size(), 2u);
    EXPECT_EQ(host.messages[1].text, u"Yahoo!JAPAN IDが入力されていないので、実行できません。"_s);
    EXPECT_EQ(w->ConsoleText(), console);
    // Neither refused action counts as a finished one, so the button keeps its first caption.
    // After a completed action it reads "閉じる".
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"キャンセル"_s);
}

TEST_F(FormImportTest, LimitBoxKeepsNumberCharactersAndTheSpinnerFollows) {
    auto w = Open();
    auto* box = Find<QLineEdit>(*w, u"TextLimit"_s);
    // The text and the limit are judged apart. Filtering decides what stays in the box, and the
    // limit is that text as a number brought into 1 to kLimitMaximum. "0" therefore stays visible
    // while the limit is 1, and "99999" stays while the limit is the maximum.
    const struct {
        const char16_t* typed;
        const char16_t* shown;
        int limit;
    } cases[] = {
        {u"250", u"250", 250},
        {u"12a3", u"123", 123},    // letters dropped
        {u"abc", u"", 1},          // nothing left: the minimum
        {u"0", u"0", 1},           // below the range
        {u"-5", u"-5", 1},         // a leading sign stays
        {u"5-", u"5", 5},          // a sign elsewhere does not
        {u"99999", u"99999", FormImport::kLimitMaximum},
        {u",,42", u"42", 42},      // leading commas go
        {u"４２", u"", 1},         // full-width digits are no digits here
    };
    for (const auto& c : cases) {
        box->clear();
        box->insert(QString::fromUtf16(c.typed)); // as typed (keyClicks takes ASCII only)
        EXPECT_EQ(box->text(), QString::fromUtf16(c.shown)) << QString::fromUtf16(c.typed).toStdString();
        EXPECT_EQ(w->CurrentImportOptions().limit, c.limit)
            << QString::fromUtf16(c.typed).toStdString();
    }
    // The spinner steps the value and writes it into the box, within its range.
    auto* up = Find<QToolButton>(*w, u"UpDownLimitUp"_s);
    auto* down = Find<QToolButton>(*w, u"UpDownLimitDown"_s);
    // The box is filled by setText and not by the spinner, so 101 after one click shows that the
    // spinner starts from the text in the box and not from a value of its own.
    box->setText(u"100"_s);
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(box->text(), u"101"_s);
    EXPECT_EQ(w->CurrentImportOptions().limit, 101);
    // At either end of the range a further step leaves the value where it is: 1 stays 1 and the
    // maximum stays the maximum, without wrapping round.
    box->setText(u"1"_s);
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(box->text(), u"1"_s);
    box->setText(QString::number(FormImport::kLimitMaximum));
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(w->CurrentImportOptions().limit, FormImport::kLimitMaximum);
}

TEST_F(FormImportTest, SellerIdHistoryFromItsFileEnterPushesAndTheCloseWritesIt) {
    // The file is Shift-JIS. After the comment line the first ID is the text of the box and the
    // rest are the list, so this gives the text sellerB and the entries sellerA, sellerB, sellerC.
    // That is why sellerB appears twice and the count is 3.
    qvtest::WriteAll(dir.file(u"ImportYahooID.Txt"_s),
                     ToShiftJis(u"// 出品者ID\r\nsellerB\r\nsellerA\r\nsellerB\r\nsellerC\r\n"_s));
    auto w = Open();
    auto* box = Find<QComboBox>(*w, u"ComboYahooID"_s);
    EXPECT_EQ(box->currentText(), u"sellerB"_s);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), u"sellerA"_s);
    EXPECT_EQ(box->currentIndex(), 1); // the entry equal to the text

    // Enter moves a typed ID to the top, an equal entry removed.
    box->lineEdit()->selectAll();
    QTest::keyClicks(box->lineEdit(), u"sellerC"_s);
    // The list was A, B, C. Pushing sellerC removes the old entry and puts it on top, giving C, A,
    // B with the count still 3.
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    ASSERT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(0), u"sellerC"_s);
    EXPECT_EQ(box->itemText(1), u"sellerA"_s);
    EXPECT_EQ(box->itemText(2), u"sellerB"_s);
    box->lineEdit()->clear();
    box->lineEdit()->insert(u"新しい出品者"_s);
    // This is the keypad's Enter, a different key code from Key_Return above; both must push the
    // ID. The text is new, so nothing is removed and the count rises to 4.
    QTest::keyClick(box->lineEdit(), Qt::Key_Enter);
    EXPECT_EQ(box->count(), 4);
    EXPECT_EQ(box->currentText(), u"新しい出品者"_s);

    w->close();
    // The close writes the box's text first and then the list from the top. The new ID was both
    // the text and the top entry, hence twice, and four entries make five lines. The comment line
    // of the old file is not carried over.
    EXPECT_EQ(FromShiftJis(qvtest::ReadAll(dir.file(u"ImportYahooID.Txt"_s))).split(u"\r\n"_s,
                                                                                   Qt::SkipEmptyParts),
              (QStringList{u"新しい出品者"_s, u"新しい出品者"_s, u"sellerC"_s, u"sellerA"_s,
                           u"sellerB"_s}));
}

TEST_F(FormImportTest, SellerIdHistoryKeepsAtMostOneHundredEntries) {
    auto w = Open();
    auto* box = Find<QComboBox>(*w, u"ComboYahooID"_s);
    // Each new ID goes on top, so the oldest ones fall off the end. Of seller0 to seller104 the
    // first five are lost, and the last place, index 99, holds 104 - 99 = 5.
    for (int i = 0; i < 105; ++i) {
        box->setEditText(u"seller%1"_s.arg(i));
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    }
    EXPECT_EQ(box->count(), 100);
    EXPECT_EQ(box->itemText(0), u"seller104"_s);
    EXPECT_EQ(box->itemText(99), u"seller5"_s);
}

TEST_F(FormImportTest, ConsoleKeepsTheLastCharactersFromAWholeLineAndShowsTheEnd) {
    auto w = Open();
    QStringList written;
    // With a three-digit number a line has 23 characters, 25 with its line break, so 400 lines
    // come to about 9,900 and pass the limit. The running number makes every line different, which
    // the search below relies on.
    for (int i = 0; i < 400; ++i) {
        written << u"%1 [成功] 行番号 %2 のオークション"_s.arg(i % 100, 2).arg(i);
        w->WriteImportConsole(written.last());
    }
    const QString text = w->ConsoleText();
    EXPECT_LE(text.size(), kConsoleLimit);
    // Cutting at a line start loses at most part of one line beyond the limit, and a line is far
    // shorter than 100 characters. This lower bound catches a console that throws away too much.
    EXPECT_GT(text.size(), kConsoleLimit - 100);
    // It starts with a whole line and ends with the last one, every line as written.
    const QStringList lines = text.split(u"\r\n"_s);
    EXPECT_EQ(lines.last(), written.last());
    // A first line cut in the middle would equal none of the written ones and give -1. Comparing
    // with everything from that position on then shows that no line is missing, changed or out of
    // order, and that the greeting has gone.
    const qsizetype first = written.indexOf(lines.first());
    ASSERT_GE(first, 0) << lines.first().toStdString();
    EXPECT_EQ(lines, written.mid(first));
    // The pane shows the same lines, scrolled to the end.
    auto* pane = Find<QPlainTextEdit>(*w, u"TextCons"_s);
    // The console text separates lines with CR LF, while toPlainText() uses a bare line feed, so
    // each is split in its own way before they are compared.
    EXPECT_EQ(pane->toPlainText().split(u'\n'), lines);
    // Pending layout and scroll events are handled before the scroll bar is read. The check for a
    // maximum above 0 comes first because an unscrollable pane would pass the second check with 0
    // equal to 0.
    QCoreApplication::processEvents();
    EXPECT_GT(pane->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(pane->verticalScrollBar()->value(), pane->verticalScrollBar()->maximum());
}

TEST_F(FormImportTest, DropAreaTakesFilesAndTextAndIgnoresDropsWhileDisabled) {
    // What a drop carries.
    {
        QMimeData mime;
        // Local files win in a mixed drop: the two paths are kept in their order and the web
        // address between them is left out, not passed on as text.
        mime.setUrls({QUrl::fromLocalFile(u"/tmp/a.txt"_s), QUrl(u"http://example.jp/x"_s),
                      QUrl::fromLocalFile(u"/tmp/b.csv"_s)});
        const auto d = ImportDropArea::Classify(mime);
        EXPECT_EQ(d.files, (QStringList{u"/tmp/a.txt"_s, u"/tmp/b.csv"_s}));
        EXPECT_TRUE(d.text.isEmpty());
    }
    {
        QMimeData mime;
        // Without a local file among the URLs, a web address is handed over as text, the same way
        // as dropped plain text.
        mime.setUrls({QUrl(ItemUrl(1))});
        EXPECT_EQ(ImportDropArea::Classify(mime).text, ItemUrl(1));
    }
    {
        QMimeData mime;
        // Classify keeps the blanks and the line feed, so whoever takes the text must cope with
        // them.
        mime.setText(u"  "_s + ItemUrl(2) + u"\n"_s);
        const auto d = ImportDropArea::Classify(mime);
        EXPECT_TRUE(d.files.isEmpty());
        EXPECT_EQ(d.text, u"  "_s + ItemUrl(2) + u"\n"_s);
    }
    EXPECT_TRUE(ImportDropArea::Classify(QMimeData()).IsEmpty());

    // A real drop on the area: the files' addresses are imported after the drop has ended.
    auto w = Open();
    // The second address stands behind other text on its line. Two tasks at the end mean that
    // addresses are found inside a line and not only at its start.
    const QString file = TextFile(u"links.txt"_s, {ItemUrl(1), u"メモ "_s + ItemUrl(2)});
    auto* area = Find<ImportDropArea>(*w, u"ImageDrop"_s);
    // The drag and drop events hold just a pointer to this data. It must live until both have been
    // sent; the import that follows runs later and does not find it through the events.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(file)});
    const QPoint centre = area->rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The answer for the completion box is queued before the drop, since the box opens from the
    // event loop during the wait below, where the test cannot step in.
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(w->IsRunning()); // not inside the drop itself
    // The waiting loop handles events, and only there does the postponed import start. The box
    // comes at the end of the run, so one answered box means that the tasks and the console are
    // final.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return UiMessageBox::Answered().size() == 1; }, 20000));
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"インポートを完了しました。"_s});
    EXPECT_EQ(ctx.tasks.Count(), 2);
    EXPECT_TRUE(w->ConsoleText().endsWith(u"ドロップしたファイルからのインポートを終了しました。"_s));

    // A disabled area refuses drags.
    area->setEnabled(false);
    QDragEnterEvent refused(centre, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(area, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(FormImportTest, DroppedFilesAskAboutCsvFilesAndNoEndsTheList) {
    const QString first = TextFile(u"first.txt"_s, {ItemUrl(1)});
    // The extension is in capitals, so recognising a CSV file must not depend on case.
    const QString csv = TextFile(u"list.CSV"_s, {u"header"_s, ItemUrl(2)});
    const QString last = TextFile(u"last.txt"_s, {ItemUrl(3)});
    // No drops the CSV file and also the file after it, but keeps what first.txt has already
    // brought in: one title. Yes goes through all three files and gives three.
    const struct {
        MsgAnswer answer;
        QStringList titles;
    } cases[] = {
        {MsgAnswer::No, {u"腕時計"_s}},
        {MsgAnswer::Yes, {u"腕時計"_s, u"時計バンド"_s, u"懐中時計"_s}},
    };
    for (const auto& c : cases) {
        // Both passes share one context, so tasks, messages and answers are reset. Otherwise the
        // counts of one below would include the first pass.
        ctx.tasks.Tasks().clear();
        host.messages.clear();
        host.answers = {c.answer};
        UiMessageBox::ClearAnswered();
        auto w = Open();
        UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
        w->ImportDropped({{first, csv, last}, {}});
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].text, CsvDropQuestion(csv));
        EXPECT_EQ(host.messages[0].buttons, MsgButtons::YesNo);
        QStringList titles;
        for (const BidTask& t : ctx.tasks.Tasks()) titles << t.Title;
        // Both lists are sorted because the order of the tasks is not what is tested here.
        titles.sort();
        QStringList expected = c.titles;
        expected.sort();
        EXPECT_EQ(titles, expected);
        // The completion box appears after No as well: ending the list early still counts as a
        // completed import.
        EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"インポートを完了しました。"_s});
        EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"閉じる"_s);
        EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->toolTip(), u"ウィンドウを閉じます。"_s);
    }
}

TEST_F(FormImportTest, ControlsAreDisabledWhileAnImportRunsAndTheConsoleStartsEmpty) {
    // This adds a delay to each reply and leaves the items from SetUp in place. The delay gives
    // the 5 ms probe time to fire while the import waits for the site.
    Scenario(R"({"latencyMs": 40})");
    auto w = Open();
    w->WriteImportConsole(u"前の行"_s);
    const QString file =
        TextFile(u"links.txt"_s, {ItemUrl(1), ItemUrl(2), ItemUrl(3), ItemUrl(9)});
    // Looked at from inside the run (the waits for the site let timers run).
    int looks = 0;
    QStringList enabledDuringRun;
    bool cancelEnabled = true;
    QString consoleDuringRun;
    QTimer probe;
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // Ticks outside the run are skipped, because the controls are rightly enabled then. Inside
        // it, names are collected instead of checked one by one, so a failure lists every control
        // that was still enabled.
        if (!w->IsRunning()) return;
        ++looks;
        for (QWidget* c : w->RunControls())
            if (c->isEnabled()) enabledDuringRun << c->objectName();
        cancelEnabled = cancelEnabled && Find<QPushButton>(*w, u"CommandCancel"_s)->isEnabled();
        if (consoleDuringRun.isEmpty()) consoleDuringRun = w->ConsoleText();
    });
    probe.start();
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    // The call returns only when the import is over, although events are handled meanwhile. The
    // probe can thus be stopped right after it and the results read without waiting.
    w->ImportDropped({{file}, {}});
    probe.stop();
    // If the probe never saw the run, the checks below would pass on their starting values. This
    // one makes sure they mean something.
    ASSERT_GT(looks, 0);
    EXPECT_TRUE(enabledDuringRun.isEmpty()) << enabledDuringRun.join(u',').toStdString();
    EXPECT_TRUE(cancelEnabled);
    EXPECT_FALSE(consoleDuringRun.contains(u"前の行"_s));
    // RunControls names every control an import disables.
    QStringList names;
    for (QWidget* c : w->RunControls()) names << c->objectName();
    // The order is compared too, so a control added to the window's list or moved within it needs
    // the same change here.
    EXPECT_EQ(names, (QStringList{u"CommandImport0"_s, u"CommandImport1"_s, u"CommandImport2"_s,
                                  u"CommandImport3"_s, u"CommandImport4"_s, u"CommandImport5"_s,
                                  u"CommandExportCSV"_s, u"CommandMirrorring"_s, u"ImageDrop"_s,
                                  u"CheckUseDefault"_s, u"CheckConfirmByPage"_s,
                                  u"CheckExportExtend"_s, u"LabelBidPrice"_s, u"ComboBidPrice"_s,
                                  u"ComboMyShortCut"_s, u"ComboYahooID"_s, u"LabelLimit"_s,
                                  u"TextLimit"_s, u"UpDownLimit"_s}));
    // Afterwards: enabled again, the console holds this run, the progress bar is full.
    for (QWidget* c : w->RunControls()) EXPECT_TRUE(c->isEnabled()) << c->objectName().toStdString();
    // Four addresses were dropped, but the auction of ItemUrl(9) has ended: it is reported as a
    // failure and adds no task. The import count below also takes in just the three that worked.
    EXPECT_EQ(ctx.tasks.Count(), 3);
    EXPECT_TRUE(w->ConsoleText().contains(u"   [失敗]"_s + ItemUrl(9)));
    auto* bar = Find<QProgressBar>(*w, u"PBar"_s);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(w->runningImportCount, 3);
    EXPECT_FALSE(w->IsBusy());
    // The main window was disabled during the drop and enabled again.
    ASSERT_FALSE(host.windowEnabledHistory.empty());
    EXPECT_FALSE(host.windowEnabledHistory.front());
    EXPECT_TRUE(host.windowEnabledHistory.back());
}

// Closing while the import loop runs: No keeps everything going; Yes hides the window at once,
// the loop stops at its next step and the window goes only after the loop has returned.
TEST_F(FormImportTest, ClosingWhileAnImportRunsAsksAndTheWindowOutlivesTheLoop) {
    Scenario(R"({"latencyMs": 60})");
    const QString file = TextFile(
        u"links.txt"_s, {ItemUrl(1), ItemUrl(2), ItemUrl(3), ItemUrl(4), ItemUrl(5), ItemUrl(6)});
    for (const MsgAnswer answer : {MsgAnswer::No, MsgAnswer::Yes}) {
        ctx.tasks.Tasks().clear();
        UiMessageBox::ClearAnswered();
        // A QPointer turns null when the window is destroyed, so it never dangles. The window
        // belongs to Run, and the test only watches it.
        QPointer<FormImport> window;
        bool loopReturned = false;
        bool destroyedAfterLoop = false;
        bool hiddenAtOnce = false;
        int destroyed = 0;
        // Once the window is up: drop the file; after the first task, close the window.
        QTimer::singleShot(0, [&] {
            window = qobject_cast<FormImport*>(QApplication::activeModalWidget());
            ASSERT_NE(window, nullptr);
            // The order of two signals is what is tested: ActionFinished marks the end of the
            // loop, and destroyed notes whether that had already happened. A window deleted during
            // the loop would leave destroyedAfterLoop false.
            QObject::connect(window, &FormImport::ActionFinished, [&] { loopReturned = true; });
            QObject::connect(window, &QObject::destroyed, [&] {
                ++destroyed;
                destroyedAfterLoop = loopReturned;
            });
            // As a child of the window, this timer is deleted along with it and cannot fire on a
            // window that no longer exists.
            QTimer* closer = new QTimer(window);
            closer->setInterval(5);
            QObject::connect(closer, &QTimer::timeout, [&, closer] {
                if (!window->ConsoleText().contains(u" 1 [成功]"_s)) return;
                // The timer is stopped before the close. The first task's line stays in the
                // console, so every later tick would match again and ask the question once more.
                closer->stop();
                UiMessageBox::SetNextAnswer(answer);
                window->close();
                hiddenAtOnce = !window->isVisible();
                // The first queued answer is used up by the question. After No the import goes on
                // to its completion box, which needs an answer of its own; after Yes there is no
                // such box.
                if (answer == MsgAnswer::No) UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
            });
            closer->start();
            window->ImportDropped({{file}, {}});
            if (answer == MsgAnswer::No) window->close(); // the run is over: closes at once
        });
        // When this returns the window must already be destroyed, so the count is checked at once,
        // with no further events handled.
        FormImport::Run(ctx, nullptr, {}, nullptr);
        EXPECT_EQ(destroyed, 1);
        EXPECT_TRUE(destroyedAfterLoop);
        ASSERT_GE(UiMessageBox::Answered().size(), 1);
        EXPECT_EQ(UiMessageBox::Answered().first(),
                  u"インポート中ですが、中止してインポートウィンドウを閉じますか？"_s);
        if (answer == MsgAnswer::No) {
            EXPECT_FALSE(hiddenAtOnce);
            // After No all six auctions are imported, and the two boxes come in this order: the
            // question, then the completion.
            EXPECT_EQ(ctx.tasks.Count(), 6);
            EXPECT_EQ(UiMessageBox::Answered().value(1), u"インポートを完了しました。"_s);
        } else {
            EXPECT_TRUE(hiddenAtOnce);
            // The loop stopped at its next step: not every auction was read.
            EXPECT_GE(ctx.tasks.Count(), 1);
            EXPECT_LT(ctx.tasks.Count(), 6);
            // No completion box for an import the user stopped.
            EXPECT_EQ(UiMessageBox::Answered().size(), 1);
        }
        // The options were written by the close, also the one that was refused.
        EXPECT_EQ(ReadSetting("LIMIT"), u"100"_s);
    }
}

TEST_F(FormImportTest, CtrlVImportsOnlyOutsideTheListsBoxesAndConsole) {
    auto w = Open();
    // The clipboard holds no address, so a paste that counts as an import has nothing to fetch,
    // yet still clears the console and writes its closing line.
    QGuiApplication::clipboard()->setText(u"not an address\r\nsecond line"_s);
    // Tells from the console whether the key started an import. A marker line is written first: an
    // import clears it away or ends with its closing line, while a paste into a control leaves the
    // marker as the last line.
    const auto pasteImports = [&](QWidget* focus) {
        focus->setFocus(Qt::OtherFocusReason);
        EXPECT_TRUE(qvtest::WaitUntil([&] { return QApplication::focusWidget() != nullptr; }));
        w->WriteImportConsole(u"-- before --"_s);
        // The key goes to the widget that really has the focus, since a focus proxy can make that
        // a different one from the control that was asked for.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
        return !w->ConsoleText().contains(u"-- before --"_s) ||
               w->ConsoleText().endsWith(u"ペーストしたURLからのインポートを終了しました。"_s);
    };
    struct Case {
        const char16_t* name;
        bool imports;
    };
    const Case cases[] = {
        {u"CommandImport0", true}, {u"CheckUseDefault", true}, {u"CommandCancel", true},
        {u"ComboMyShortCut", false}, {u"ComboYahooID", false}, {u"TextLimit", false},
        {u"TextCons", false},
    };
    for (const Case& c : cases) {
        QWidget* target = Find<QWidget>(*w, QString::fromUtf16(c.name));
        EXPECT_EQ(pasteImports(target), c.imports) << QString::fromUtf16(c.name).toStdString();
    }
    // In the seller-ID box the text is pasted into the box instead.
    EXPECT_TRUE(Find<QComboBox>(*w, u"ComboYahooID"_s)->currentText().startsWith(u"not an address"_s));
    // A paste shows no completion box, but the cancel button turns into "閉じる".
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"閉じる"_s);
}

TEST_F(FormImportTest, ExportWritesTheListAndReports) {
    qvtest::FillSampleList(ctx.tasks, clock.Now());
    auto w = Open();
    const QString target = dir.file(u"export.csv"_s);
    // Returns the messages so far and empties the list, so each check sees just the messages of
    // its own step.
    const auto texts = [&] {
        QStringList out;
        for (const auto& m : host.messages) out << m.text;
        host.messages.clear();
        return out;
    };
    for (const bool extended : {false, true}) {
        w->WriteImportConsole(u"前の行"_s);
        Find<QCheckBox>(*w, u"CheckExportExtend"_s)->setChecked(extended);
        // Both passes write to the same path, so the second must replace the first file
        // completely. Bytes left over from the plain export would break the comparison with the
        // extended one.
        host.saveDialogAnswers = {target};
        QTest::mouseClick(Find<QPushButton>(*w, u"CommandExportCSV"_s), Qt::LeftButton);
        EXPECT_EQ(qvtest::ReadAll(target), TaskCsvBytes(ctx.tasks.Tasks(), extended));
        // The console was cleared for the export.
        EXPECT_EQ(w->ConsoleText(), u"\r\n"_s + QString::number(ctx.tasks.Count()) +
                                        u" 件のタスクをエクスポートしました。"_s);
        EXPECT_EQ(texts(), QStringList{u"エクスポートを完了しました。"_s});
    }
    EXPECT_EQ(host.dialogFilters.last(), u"タスクリストＣＳＶファイル(*.csv)|*.csv"_s);
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"閉じる"_s);
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());

    // A file that cannot be written: the warning, no count line.
    host.saveDialogAnswers = {dir.file(u"missing-folder/export.csv"_s)};
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandExportCSV"_s), Qt::LeftButton);
    EXPECT_EQ(texts(),
              QStringList{u"ファイル出力時にエラーが発生しました。CSVファイルの出力に失敗しました。"_s});
    // The previous export left its count line in the console. Its absence shows that a failing
    // export clears the console too.
    EXPECT_FALSE(w->ConsoleText().contains(u"エクスポートしました。"_s));

    // No file chosen: nothing at all, the controls back.
    host.saveDialogAnswers.clear();
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandExportCSV"_s), Qt::LeftButton);
    EXPECT_TRUE(texts().isEmpty());
    for (QWidget* c : w->RunControls()) EXPECT_TRUE(c->isEnabled());
}

TEST_F(FormImportTest, ExportOfAnEmptyListWritesNoFileAndSaysSo) {
    auto w = Open();
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandExportCSV"_s), Qt::LeftButton);
    // The filter is recorded when a file dialog opens, so an empty list means that the check for
    // tasks comes before the question for a file.
    EXPECT_TRUE(host.dialogFilters.isEmpty()); // no file asked for
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"エクスポートするタスクがありません。"_s);
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"キャンセル"_s);
}

TEST_F(FormImportTest, CsvButtonImportsTheChosenFileAndACancelledChoiceEndsSilently) {
    auto w = Open();
    // Cancelled: controls back, no box, the cancel button unchanged.
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandImport5"_s), Qt::LeftButton);
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty());
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"キャンセル"_s);
    for (QWidget* c : w->RunControls()) EXPECT_TRUE(c->isEnabled());

    const QString csv = dir.file(u"tasks.csv"_s);
    // The file has the plain header, Shift-JIS text and one row for each task. In the first row
    // 1500 is the bid price and 30 the bid time, which the checks below read back; the address at
    // the end of the row gives the auction ID.
    qvtest::WriteAll(csv, ToShiftJis(TaskCsvHeader(false).join(u',') + u"\r\n"_s +
                                     u"0,○,,,,,1500,30,1,×,×,×,"_s + ItemUrl(1) + u"\r\n"_s +
                                     u"1,×,,,,,900,45,[1],○,×,×,"_s + ItemUrl(2) + u"\r\n"_s));
    host.openDialogAnswers = {csv};
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandImport5"_s), Qt::LeftButton);
    ASSERT_EQ(ctx.tasks.Count(), 2);
    const int watch = ctx.tasks.FindTask(u"YAHOO"_s, u"x400000001"_s);
    // The position is checked before it is used as an index, so a task that was not found ends the
    // test here.
    ASSERT_GE(watch, 0);
    EXPECT_EQ(ctx.tasks.at(watch).BidPrice, YenToCurrency(1500));
    EXPECT_EQ(ctx.tasks.at(watch).BidTime, 30);
    EXPECT_TRUE(w->ConsoleText().contains(u"2 件のタスクをインポートしました。"_s));
    EXPECT_EQ(UiMessageBox::Answered(), QStringList{u"インポートを完了しました。"_s});
    EXPECT_EQ(Find<QPushButton>(*w, u"CommandCancel"_s)->text(), u"閉じる"_s);
}

TEST_F(FormImportTest, ShiftGrowsTheWindowWithinTheScreenAndShrinkRestoresIt) {
    auto w = Open();
    const int normal = w->height();
    host.shiftHeld = true;
    // No file is chosen, yet the window grows: Shift works with the click itself and does not
    // depend on the action being carried out.
    QTest::mouseClick(Find<QPushButton>(*w, u"CommandImport5"_s), Qt::LeftButton); // cancelled
    auto* shrink = Find<QPushButton>(*w, u"CommandShrink"_s);
    EXPECT_TRUE(w->IsGrown());
    EXPECT_TRUE(shrink->isVisible());
    EXPECT_EQ(shrink->text(), u"ウィンドウを戻す"_s);
    const QRect avail = w->screen()->availableGeometry();
    // The height excludes the window frame, so the frame is taken off the room on the screen. With
    // 700 pixels available and a 30-pixel frame, the window can be at most 670 high. The check
    // after it rules out a screen too small to grow on.
    EXPECT_EQ(w->height(), std::min(normal + FormImport::kGrowPixels,
                                    avail.height() - (w->frameGeometry().height() - w->height())));
    EXPECT_GT(w->height(), normal);
    EXPECT_LE(w->frameGeometry().bottom(), avail.bottom());
    QTest::mouseClick(shrink, Qt::LeftButton);
    EXPECT_FALSE(w->IsGrown());
    EXPECT_FALSE(shrink->isVisible());
    EXPECT_EQ(w->height(), normal);
}

TEST_F(FormImportTest, HelpMarksAndSideBarOpenTheManualInTheExternalBrowser) {
    ctx.siteHosts.Set(QString::fromLatin1(role::kManualHost), u"manual.example.jp"_s);
    auto w = Open();
    const QString page = u"http://manual.example.jp"_s;
    const struct {
        const char16_t* control;
        const char16_t* anchor;
    } cases[] = {{u"HelpMark0", u"#MyShortCutAdvance"},
                 {u"HelpMark1", u"#CSV"},
                 {u"HelpMark2", u"#Export"},
                 {u"HelpMark3", u"#MyShortCut"},
                 {u"SideBar", u""}};
    // The recorder for desktop addresses stores the bare address, while the one for programs puts
    // the program's name in front. Beginning with the host therefore also shows that no program
    // was used. The side bar has no anchor, so its address must end with the page name.
    for (const auto& c : cases) {
        launched.clear();
        QWidget* control = Find<QWidget>(*w, QString::fromUtf16(c.control));
        QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
        ASSERT_EQ(launched.size(), 1) << QString::fromUtf16(c.control).toStdString();
        EXPECT_TRUE(launched[0].startsWith(page)) << launched[0].toStdString();
        EXPECT_TRUE(launched[0].endsWith(u"Page_2_Import.htm"_s + QString::fromUtf16(c.anchor)))
            << launched[0].toStdString();
    }
    // The BROWSER setting's program gets the address as its one argument.
    ctx.settings.browser = u"/bin/true"_s;
    launched.clear();
    QTest::mouseClick(Find<QToolButton>(*w, u"HelpMark1"_s), Qt::LeftButton);
    // The recorder joins program and arguments with blanks and starts nothing. An extra argument
    // would lengthen the line and fail the comparison.
    EXPECT_EQ(launched, QStringList{u"/bin/true "_s + w->HelpAddress(1)});
}

TEST_F(FormImportTest, OpensCentredOverItsMainWindow) {
    QWidget main;
    main.setGeometry(100, 80, 900, 700);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    // The window is never shown, so its position must already be set by the constructor.
    FormImport w(ctx, nullptr, {}, &main);
    const QRect avail = main.screen()->availableGeometry();
    QRect expected(QPoint(0, 0), w.size());
    expected.moveCenter(main.frameGeometry().center());
    // Bottom is corrected before top and right before left, so the upper left corner wins if the
    // window is larger than the screen. With rows 0 to 699 and a height of 800, the first step
    // moves the top to -100 and the second brings it back to 0.
    if (expected.bottom() > avail.bottom()) expected.moveBottom(avail.bottom());
    if (expected.top() < avail.top()) expected.moveTop(avail.top());
    if (expected.right() > avail.right()) expected.moveRight(avail.right());
    if (expected.left() < avail.left()) expected.moveLeft(avail.left());
    EXPECT_EQ(w.pos(), expected.topLeft());
}

// The drops disable the main window while they run. The import window is no child of it, so
// it stays usable (its cancel button too), and the question asked meanwhile is a real box
// that can be answered.
TEST_F(FormImportTest, BoxesDuringADropCanBeAnsweredWhileTheMainWindowIsDisabled) {
    // Two calls are made real and the rest stays headless: the question becomes a box with the
    // main window as parent, and the main window is really disabled. The effect of a disabled
    // parent on its box shows only with both.
    class MainWindowHost final : public HeadlessHost {
    public:
        QWidget* main = nullptr;
        MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) override {
            return UiMessageBox::Show(main, u"Quorvin"_s, text, icon, buttons);
        }
        void SetMainWindowEnabled(bool enabled) override { main->setEnabled(enabled); }
    } mainHost;
    QWidget main;
    main.resize(800, 500);
    main.show();
    mainHost.main = &main;
    // The fixture's context uses the recording host, so this test builds its own. The fetcher is
    // made before the web API client, which is given a reference to it, and its proxy is the
    // simulator's port, so auction addresses are answered there.
    AppContext appCtx(clock, mainHost);
    appCtx.siteHosts.SetScheme(u"DEFAULT"_s, u"http"_s);
    appCtx.startup.dataFolder = dir.path();
    appCtx.fetcher = std::make_unique<PageFetcher>(&appCtx.cookieJar);
    appCtx.fetcher->SetProxySetting(u"127.0.0.1:%1"_s.arg(server.Port()));
    ApiCallLimiter::Options o;
    // The limiter's pauses do nothing, so the test does not wait for them.
    o.sleepMs = [](qint64) {};
    appCtx.apiLimiter.Configure(o);
    appCtx.webApi = std::make_unique<WebApiClient>(*appCtx.fetcher, appCtx.siteHosts,
                                                   appCtx.apiLimiter, appCtx.clock,
                                                   WebApiCredentials::FromHosts(appCtx.siteHosts));
    // Declared after the context and the main window, the import window is destroyed before both
    // of them.
    FormImport w(appCtx, nullptr, {}, &main);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    struct Seen {
        QString text;
        bool boxEnabled, importEnabled, mainEnabled;
    };
    std::vector<Seen> seen;
    watchdog.Stop(); // the boxes here are real and answered below
    QTimer answer;
    answer.setInterval(10);
    // The ticks run inside each box's own event loop. The state is noted while the box is open,
    // and the box is ended in the same tick, so each box leaves one entry in seen.
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.push_back({box->text(), box->isEnabled(), w.isEnabled(), main.isEnabled()});
        // A disabled box would ignore a click; done() ends it all the same.
        box->done(box->button(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok);
    });
    answer.start();
    const QString first = TextFile(u"first.txt"_s, {ItemUrl(1)});
    const QString csv = TextFile(u"list.csv"_s, {ItemUrl(2)});
    // The box with a No button is the CSV question and gets No, so list.csv is skipped. That
    // leaves one task from first.txt and exactly two boxes: the question and the completion.
    w.ImportDropped({{first, csv}, {}});
    answer.stop();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, CsvDropQuestion(csv));
    EXPECT_TRUE(seen[0].boxEnabled);
    EXPECT_TRUE(seen[0].importEnabled);
    // While the question is open the main window is disabled, but the box and the import window
    // are not. The main window must be enabled again once the drop has returned.
    EXPECT_FALSE(seen[0].mainEnabled);
    EXPECT_EQ(seen[1].text, u"インポートを完了しました。"_s);
    EXPECT_TRUE(seen[1].boxEnabled);
    EXPECT_TRUE(main.isEnabled());
    EXPECT_EQ(appCtx.tasks.Count(), 1);
}
