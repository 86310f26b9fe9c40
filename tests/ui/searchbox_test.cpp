// The main window's search box "ComboSearch" on the real widgets: the grey placeholder emptied
// by the focus, line breaks and tabs stripped from a paste, Enter and the "商品検索" button
// asking the web pane for the search, the length warning, the history; pictures of the window
// with the placeholder and with the history open go to build/screenshots/search-box*.png.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/SiteTable.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/SearchBox.h"
#include "ui/UiMessageBox.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));
const QString kYahooSearch = u"http://search.auctions.yahoo.co.jp/search?n=100&ei=UTF-8&p="_s;
const QString kYahooSuffix = u"&rkf=1&auccat=0&tab_ex=commerce&slider=0"_s;

struct Fixture {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    std::unique_ptr<FormMain> form;
    SearchBox* box = nullptr;
    QStringList lookedUp;

    explicit Fixture(QStringList history = {}) {
        ctx.startup.dataFolder = dir.path();
        qvtest::FillSampleList(ctx.tasks, kNow);
        ctx.settings.searchHistory = history;
        ctx.siteTable = BuildSiteTable(ctx.siteHosts);
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        SearchEnvironment env = MakeSearchEnvironment(ctx);
        // The item-code search answers nothing (the service is tested on its own).
        env.rakutenItemAddress = [this](const QString& code) {
            lookedUp << code;
            return QString();
        };
        form->SetSearchEnvironment(env);
        box = form->findChild<SearchBox*>(u"ComboSearch"_s);
        form->resize(1000, 640);
        form->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        UiMessageBox::ClearAnswered();
    }
    QLineEdit* Edit() const { return box->lineEdit(); }
    // Where the keys go: the widget with the focus (the combo box, which hands them on to
    // its line edit).
    QWidget* Keys() const { return QApplication::focusWidget(); }
    void Focus() {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
        box->setFocus(Qt::MouseFocusReason);
        EXPECT_TRUE(qvtest::WaitUntil([&] { return Edit()->hasFocus(); }));
    }
};

// Typing, one key a character (QTest's key clicks know only Latin-1 letters).
void Type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QImage Save(const QImage& image, const QString& name) {
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

} // namespace

TEST(SearchBoxUi, PlaceholderGreyUntilTheFocusEmptiesIt) {
    Fixture f;
    ASSERT_NE(f.box, nullptr);
    EXPECT_EQ(f.box->currentText(), u"ここに商品検索文字列または、URLを入力してスタート！"_s);
    EXPECT_TRUE(f.box->IsShowingPlaceholder());
    EXPECT_EQ(f.box->TextColour(), QColor(0x80, 0x80, 0x80));
    EXPECT_EQ(f.Edit()->cursorPosition(), 0); // its beginning shows in a narrow box

    f.Focus();
    EXPECT_EQ(f.box->currentText(), QString());
    EXPECT_FALSE(f.box->IsShowingPlaceholder());
    EXPECT_EQ(f.box->TextColour(), f.box->palette().color(QPalette::WindowText));
    EXPECT_NE(f.box->TextColour(), QColor(0x80, 0x80, 0x80));

    // What the user types stays when the focus comes back.
    QTest::keyClicks(f.Keys(), u"abc"_s);
    f.form->Grid().setFocus();
    f.Focus();
    EXPECT_EQ(f.box->currentText(), u"abc"_s);
}

TEST(SearchBoxUi, APasteLosesItsTabsAndLineBreaks) {
    Fixture f;
    f.Focus();
    Type(f.Keys(), u"中古 "_s);
    QGuiApplication::clipboard()->setText(u"カメラ\tレンズ\r\n50mm\n"_s);
    QTest::keySequence(f.Keys(), QKeySequence::Paste);
    EXPECT_EQ(f.box->currentText(), u"中古 カメラレンズ50mm"_s);
    // The cursor stays at the end of what was pasted.
    Type(f.Keys(), u"!"_s);
    EXPECT_EQ(f.box->currentText(), u"中古 カメラレンズ50mm!"_s);
}

TEST(SearchBoxUi, EnterAsksForTheSiteSearchAndKeepsTheText) {
    Fixture f({u"古い検索"_s});
    f.form->ShowConsole(true);
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    f.Focus();
    Type(f.Keys(), u"カメラ"_s);
    QTest::keyClick(f.Keys(), Qt::Key_Return);
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(),
              kYahooSearch + u"%E3%82%AB%E3%83%A1%E3%83%A9"_s + kYahooSuffix);
    EXPECT_EQ(f.lookedUp, QStringList{u"カメラ"_s});
    EXPECT_FALSE(f.form->IsConsoleShown()); // the page is to be seen
    EXPECT_EQ(f.box->History(), (QStringList{u"カメラ"_s, u"古い検索"_s}));
    EXPECT_EQ(f.ctx.settings.searchHistory, f.box->History());
    EXPECT_EQ(f.box->currentText(), u"カメラ"_s);
    EXPECT_TRUE(UiMessageBox::Answered().isEmpty()); // no warning for a short text

    // A repaired item address is shown as it is; the button does what Enter does.
    f.box->setEditText(u"tp://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s);
    f.form->Action(u"商品検索"_s)->trigger();
    ASSERT_EQ(navigate.size(), 2);
    EXPECT_EQ(navigate.at(1).at(0).toString(),
              u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s);
    EXPECT_EQ(f.box->History().first(),
              u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s);
    EXPECT_EQ(f.lookedUp.size(), 1); // a site address needs no item-code search
}

TEST(SearchBoxUi, ALongTextIsWarnedAboutThroughTheMessageBoxAndStillSearched) {
    Fixture f;
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    f.Focus();
    // A paste of 300 characters: the box holds 255 of them.
    QGuiApplication::clipboard()->setText(QString(300, u'a'));
    QTest::keySequence(f.Keys(), QKeySequence::Paste);
    EXPECT_EQ(f.box->currentText().size(), 255);
    UiMessageBox::SetNextAnswer(MsgAnswer::Ok);
    QTest::keyClick(f.Keys(), Qt::Key_Enter);
    ASSERT_EQ(UiMessageBox::Answered().size(), 1);
    EXPECT_EQ(UiMessageBox::Answered().first(), u"検索ボックスに入力できるのは２５５文字までです。"
                                                u"それ以降は無視されますのでご注意下さい。\n"
                                                "(URLのコピペなどをした場合はご注意下さい。)"_s);
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), kYahooSearch + QString(255, u'a') + kYahooSuffix);
}

TEST(SearchBoxUi, ThePlaceholderIsNeverSearchedForNorKept) {
    Fixture f({u"前の検索"_s});
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    f.form->Action(u"商品検索"_s)->trigger(); // the box still shows the placeholder
    ASSERT_EQ(navigate.size(), 1);
    EXPECT_EQ(navigate.at(0).at(0).toString(), kYahooSearch + kYahooSuffix);
    EXPECT_TRUE(f.lookedUp.isEmpty());
    EXPECT_EQ(f.box->History(), QStringList{u"前の検索"_s});
    EXPECT_TRUE(f.box->IsShowingPlaceholder());
}

TEST(SearchBoxUi, HistoryFromTheSettingsAndChosenFromTheList) {
    QStringList loaded{u"カメラ"_s, SearchPlaceholder(), u"時計"_s, u"カメラ"_s};
    Fixture f(loaded);
    EXPECT_EQ(f.box->History(), (QStringList{u"カメラ"_s, u"時計"_s}));
    f.ctx.settings.searchHistory = {u"レンズ"_s};
    f.form->ReloadSearchHistory();
    EXPECT_EQ(f.box->History(), QStringList{u"レンズ"_s});
    EXPECT_TRUE(f.box->IsShowingPlaceholder());
    // Choosing an entry puts it in the box in the normal colour.
    f.box->setCurrentIndex(0);
    EXPECT_EQ(f.box->currentText(), u"レンズ"_s);
    EXPECT_FALSE(f.box->IsShowingPlaceholder());
    EXPECT_EQ(f.box->TextColour(), f.box->palette().color(QPalette::WindowText));
    // Typing the start of an entry does not complete it: what is typed is searched.
    f.box->ShowPlaceholder();
    f.Focus();
    Type(f.Keys(), u"レ"_s);
    EXPECT_EQ(f.box->currentText(), u"レ"_s);
}

TEST(SearchBoxUi, SavedSearchesMenu) {
    Fixture f;
    QMenu* menu = f.form->Action(u"商品検索"_s)->menu();
    ASSERT_NE(menu, nullptr);
    QSignalSpy navigate(f.form.get(), &FormMain::NavigateRequested);
    QSignalSpy external(f.form.get(), &FormMain::ExternalPageRequested);
    // Without saved searches: how to register them, in the system's browser.
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), u"保存した検索条件登録方法"_s);
    f.form->ShowConsole(true);
    menu->actions()[0]->trigger();
    ASSERT_EQ(external.size(), 1);
    EXPECT_EQ(external.at(0).at(0).toString(),
              u"http://www.lumenvale.jp/Manual/V3/Page_2_Import.htm#MyShortCut"_s);
    EXPECT_FALSE(f.form->IsConsoleShown());
    EXPECT_EQ(navigate.size(), 0);

    const QString link = u"http://search.auctions.yahoo.co.jp/search?ss=1&auccat=0"_s;
    f.ctx.settings.savedSearches = {{u"カメラ & レンズ"_s, link},
                                    {u"よそ"_s, u"http://example.com/search?p=a"_s}};
    f.form->RebuildSavedSearchMenu();
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), u"保存した検索条件"_s);
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->iconText(), u"カメラ & レンズ"_s); // the "&" shown, no shortcut
    entries[0]->trigger();
    entries[2]->trigger();
    entries[3]->trigger(); // not a Yahoo! address: nothing is shown
    ASSERT_EQ(navigate.size(), 2);
    EXPECT_EQ(navigate.at(0).at(0).toString(), BuildSiteTable(f.ctx.siteHosts).Rows[0].MenuUrl[12]);
    EXPECT_EQ(navigate.at(1).at(0).toString(), link);
    EXPECT_EQ(external.size(), 1);

    // A picture of the open menu under its button.
    f.form->RebuildTaskGrid();
    QWidget* button =
        f.form->findChild<QToolBar*>(u"TBar"_s)->widgetForAction(f.form->Action(u"商品検索"_s));
    ASSERT_NE(button, nullptr);
    const QPoint under = button->mapTo(f.form.get(), QPoint(0, button->height()));
    menu->popup(f.form->mapToGlobal(under));
    ASSERT_TRUE(qvtest::WaitUntil([&] { return menu->isVisible(); }));
    QCoreApplication::processEvents();
    QImage image = f.form->grab().toImage();
    QPainter painter(&image);
    painter.drawPixmap(QRect(under, menu->size()), menu->grab());
    painter.end();
    Save(image, u"search-box-saved-searches.png"_s);
    menu->hide();
}

TEST(SearchBoxRender, PlaceholderAndOpenHistory) {
    Fixture f({u"ニコン Ｄ７５０ ボディ"_s, u"ノートパソコン 中古"_s, u"腕時計 セイコー"_s,
               u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s, u"茶碗 有田焼"_s});
    f.ctx.settings.split = 250;
    f.form->resize(1100, 720);
    f.form->RebuildTaskGrid();
    f.form->LayOut();
    QCoreApplication::processEvents();
    const QImage placeholder = Save(f.form->grab().toImage(), u"search-box-placeholder.png"_s);
    EXPECT_FALSE(placeholder.isNull());

    f.Focus();
    Type(f.Keys(), u"カメラ"_s);
    f.box->showPopup();
    QAbstractItemView* view = f.box->view();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return view->isVisible(); }));
    QWidget* popup = view->window();
    QCoreApplication::processEvents();
    // The pop-up is a window of its own (kept inside the small offscreen screen): draw it
    // over the main window under the box, as it opens on a desktop.
    QImage image = f.form->grab().toImage();
    QPainter painter(&image);
    QPoint at = f.box->mapTo(f.form.get(), QPoint(0, f.box->height()));
    at.setX(std::min(at.x(), f.form->width() - popup->width()));
    painter.drawPixmap(QRect(at, popup->size()), popup->grab());
    painter.end();
    Save(image, u"search-box-history.png"_s);
    EXPECT_EQ(view->model()->rowCount(), 5);
    EXPECT_EQ(view->model()->index(3, 0).data().toString(),
              u"http://page.auctions.yahoo.co.jp/jp/auction/x123456789"_s);
    f.box->hidePopup();
}
