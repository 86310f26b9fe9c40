// The main window: the core's and the tour's calls reach the grid, the toolbar, the panes and
// the status bar; the tour started through the real Tour switches the window as its TOUR
// STYLE says; pictures of the window go to build/screenshots/main-window*.png.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "app/TourDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "tasks/TaskResult.h"
#include "tour/Tour.h"
#include "notify/desktop/Desktop.h"
#include "notify/desktop/Tray.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/UiFileDialog.h"
#include "ui/UiMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// The manual clock starts here, and the sample list is filled against the same moment. The budget
// test depends on the date: one hour and two days earlier still fall in December 2026, one month
// earlier falls on 14 November.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

// The program's context with the sample list, and the window over it. The context's own
// host stays headless (console and task list report there); the tour is handed the window.
struct Fixture {
    // The order of the members is a rule. The context is built from the clock and the host, so
    // both stand before it. Destruction runs the other way: the tour goes first, then the window,
    // while the context, tray and sound they were given still exist.
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    HeadlessTray tray;
    HeadlessSound sound;
    HeadlessKeepAwake awake;
    std::unique_ptr<FormMain> form;
    std::unique_ptr<Tour> tour;

    // With samples off the task list stays empty, which the budget and the no-task tests need. The
    // data folder is set and the list filled before the window is built over them.
    explicit Fixture(bool samples = true) {
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        if (samples) qvtest::FillSampleList(ctx.tasks, kNow);
        form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, clock);
        // 640 is the height that the shade and tour style tests wait for before they act, and that
        // they expect back afterwards.
        form->resize(1000, 640);
    }
    // Has to return void, because the ASSERT macros leave the function with a plain return. Tests
    // that ask isVisible() call this first, since a child of a window that is not shown is never
    // visible.
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Builds a real tour on this fixture: the style goes into the settings before the tour is
    // made, and the parts that would reach outside are headless or null. The reference is good
    // until the next call, which replaces the tour, or until the fixture ends.
    Tour& MakeTour(int style) {
        ctx.settings.tourStyle = style;
        TourDeps d = MakeTourDeps(
            ctx, *form, tray, sound, &awake, [](const QString&) -> BidEngine* { return nullptr; },
            nullptr, nullptr, nullptr, [] { return 0; });
        // Replaces the host, so that the tour's calls land on the window under test. The context's
        // own host is headless and would leave the window as it was.
        d.host = &form->Ports();
        // An empty function: when the tour asks for a task to be refreshed, nothing happens and
        // the list keeps its sample values.
        d.refreshTask = [](int) {};
        tour = std::make_unique<Tour>(d);
        return *tour;
    }
};

// Takes the picture after handling the pending events, so that layout changes and repaints still
// in the queue are in it. A failed save is recorded as a test failure, but the image is returned
// all the same and the caller can still examine it.
QImage Save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    // Saving an image does not create folders, so the path is made first. mkpath also succeeds
    // when the folder is already there.
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

// The whole toolbar as the user sees it: caption, tooltip, kind.
struct Button {
    const char16_t* caption;
    const char16_t* toolTip;
    char kind; // 'p' plain, 'c' check, 'd' drop-down
};
// The order is part of the expectation: the toolbar test compares these captions with the bar from
// left to right. The test of the tour's buttons walks the same table, so a new button has to be
// entered here once for both.
const Button kButtons[] = {
    {u"ウィンドウシェード", u"ウィンドウシェードをします。", 'p'},
    {u"タイマー", u"巡回開始・停止", 'c'},
    {u"シャットダウン", u"ONにすると全タスク完了時にシャットダウンします。", 'c'},
    {u"コンソール", u"コンソールを表示します。", 'c'},
    {u"表示切替", u"終了済みオークションを非表示にします。", 'c'},
    {u"ファイル", u"タスクリストを読み込みます。", 'd'},
    {u"保存", u"名前をつけてタスクリストを保存します。", 'p'},
    {u"インポート", u"インポート・同期ウィンドウを表示します。", 'p'},
    {u"タスク", u"タスクリストの最新の状態に更新します。", 'd'},
    {u"ヘルプ", u"オンラインヘルプを表示します。", 'd'},
    {u"環境設定", u"環境設定ウィンドウを表示します。", 'p'},
    {u"ＷＥＢ：ホーム", u"ホームに戻ります。", 'p'},
    {u"ＷＥＢ：戻る", u"前のページに戻ります。", 'p'},
    {u"ＷＥＢ：進む", u"先のページに進みます。", 'p'},
    {u"ＷＥＢ：更新", u"現在のページを再表示します。", 'p'},
    {u"ＷＥＢ：停止", u"現在の頁の読み込みを中止します。", 'p'},
    {u"アカウント", u"マイオークションを表示します。", 'd'},
    {u"サイト選択", u"ヤフオク!", 'd'},
    {u"商品検索", u"テキストボックスに入力した内容を検索します。", 'd'},
};

// Reads up to the terminating null, so the table can hold bare UTF-16 literals without their
// lengths.
QString S(const char16_t* t) { return QString::fromUtf16(t); }

} // namespace

// Compares the whole caption list first, so that a missing, extra or swapped button fails. After
// that each button is looked up by its caption and its tooltip and kind are checked: checkable
// exactly for 'c', with a menu exactly for 'd'.
TEST(FormMain, ToolbarButtonsInOrderWithTheirTooltipsAndKinds) {
    Fixture f;
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    ASSERT_NE(bar, nullptr);
    QStringList shown;
    // Actions without text, as separators are, have no row in the table and are left out of the
    // comparison.
    for (QAction* a : bar->actions())
        if (!a->text().isEmpty()) shown << a->text();
    QStringList expected;
    for (const Button& b : kButtons) expected << S(b.caption);
    EXPECT_EQ(shown, expected);
    for (const Button& b : kButtons) {
        QAction* a = f.form->Action(S(b.caption));
        // Ends the test if the caption is unknown, because the lines below dereference the action.
        ASSERT_NE(a, nullptr) << S(b.caption).toStdString();
        EXPECT_EQ(a->toolTip(), S(b.toolTip)) << S(b.caption).toStdString();
        EXPECT_EQ(a->isCheckable(), b.kind == 'c') << S(b.caption).toStdString();
        EXPECT_EQ(a->menu() != nullptr, b.kind == 'd') << S(b.caption).toStdString();
    }
    // The shutdown button waits for a tour; the search box follows the last button.
    EXPECT_FALSE(f.form->Action(u"シャットダウン"_s)->isVisible());
    EXPECT_NE(f.form->findChild<QComboBox*>(u"ComboSearch"_s), nullptr);
}

TEST(FormMain, WindowHostCallsReachGridStatusBarAndConsole) {
    Fixture f;
    f.Show();
    // The grid's row count is compared with the task list only after this explicit rebuild.
    f.form->RebuildTaskGrid();
    GridTask& grid = f.form->Grid();
    EXPECT_EQ(grid.model()->rowCount(), f.ctx.tasks.Count());
    EXPECT_TRUE(grid.isVisible());
    f.form->SelectTaskRow(3);
    EXPECT_EQ(grid.SelectedTaskRow(), 3);

    f.form->SetStatusPanel(u"巡回を開始しました。"_s, 4);
    EXPECT_EQ(f.form->StatusText(), u"巡回を開始しました。"_s);
    EXPECT_EQ(f.form->StatusMarkPicture(), 4);
    EXPECT_FALSE(f.form->findChild<QLabel*>(u"マーク"_s)->pixmap().isNull());
    // An empty text with picture 3 leaves the mark's pixmap null, where picture 4 had just set
    // one.
    f.form->SetStatusPanel(QString(), 3);
    EXPECT_TRUE(f.form->findChild<QLabel*>(u"マーク"_s)->pixmap().isNull());
    f.form->SetBusyPanel(2, u"点灯"_s);
    EXPECT_EQ(f.form->BusyText(), u"点灯"_s);
    EXPECT_EQ(f.form->BusyPicture(), 2);

    f.form->SetConsoleText(u"一行目\r\n二行目"_s);
    // Compares only the end, because the pane gives its line breaks back as a single \n and the
    // \r\n passed in would not compare equal.
    EXPECT_TRUE(f.form->ConsolePane()->toPlainText().endsWith(u"二行目"_s));
    EXPECT_TRUE(f.form->ConsolePane()->isReadOnly());
    EXPECT_EQ(f.form->ConsolePane()->font().family(), FixedPitchFont().family());

    // The window is given a function, not a text. The caption is checked after UpdateCaption, the
    // call that brings the function's answer into the window.
    f.form->SetCaptionSource([] { return u"QUORVIN SINGLE 1.0 [ 新規タスクリスト ]"_s; });
    f.form->UpdateCaption();
    EXPECT_EQ(f.form->Caption(), u"QUORVIN SINGLE 1.0 [ 新規タスクリスト ]"_s);

    // The answer is queued before the question is put, so the call returns without a user. The
    // question itself is then found as the last entry of Answered().
    UiMessageBox::SetNextAnswer(MsgAnswer::No);
    EXPECT_EQ(f.form->MessageBox(u"保存しますか？"_s, MsgIcon::Question, MsgButtons::YesNo),
              MsgAnswer::No);
    EXPECT_EQ(UiMessageBox::Answered().last(), u"保存しますか？"_s);

    // The reminder panel's text as long as no time has been set.
    EXPECT_EQ(f.form->ReminderText(), u"--:--"_s);
    f.form->SetReminderPanel(u"04:59"_s);
    EXPECT_EQ(f.form->ReminderText(), u"04:59"_s);
    f.form->SetSiteButton(u"RAKUTEN"_s, u"楽天オークション"_s);
    EXPECT_EQ(f.form->ActionPicture(u"サイト選択"_s), u"RAKUTEN"_s);
    EXPECT_EQ(f.form->Action(u"サイト選択"_s)->toolTip(), u"楽天オークション"_s);

    f.form->SetMainWindowEnabled(false);
    EXPECT_FALSE(f.form->isEnabled());
    f.form->SetMainWindowEnabled(true);
    EXPECT_TRUE(f.form->isEnabled());
}

// Of the three won tasks two ended in the clock's month: 12,000 + 345 = 12,345 yen. The 99,999 yen
// of 14 November must not be added. The same sum is then shown first without and then with a
// budget.
TEST(FormMain, StatusBarShowsTheMonthsWinsAgainstTheBudget) {
    Fixture f(false);
    f.Show();
    // Appends one won task to the context's list. The key serves as the title too, and the result
    // is set with the price before the task is copied in.
    const auto won = [&](const char* key, qint64 yen, const QDateTime& end) {
        BidTask t;
        t.Site = u"YAHOO"_s;
        t.AuctionKey = QString::fromLatin1(key);
        t.Title = t.AuctionKey;
        t.EndTime = end;
        SetTaskResult(t, AuctionResult::Won, yen);
        f.ctx.tasks.AppendTask(t);
    };
    won("x1", 12000, kNow.addSecs(-3600));
    won("x2", 345, kNow.addDays(-2));
    won("x3", 99999, kNow.addMonths(-1)); // last month
    f.form->RebuildTaskGrid();
    auto* panel = f.form->findChild<QLabel*>(u"予算"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(f.form->BudgetText(), u"今月の落札: 12,345 円 (予算なし)"_s);
    f.ctx.settings.budget = 30000;
    // The budget was written straight into the settings, a plain field that tells nobody.
    // Rendering a single row is enough to bring the panel's text up to date.
    f.form->RenderTaskRow(0);
    EXPECT_EQ(f.form->BudgetText(), u"今月の落札: 12,345 円 / 予算 30,000 円"_s);
    EXPECT_EQ(panel->text(), f.form->BudgetText());
}

TEST(FormMain, AnEmptyListShowsTheNoTaskLabel) {
    Fixture f(false);
    // Without a shown window the first check below would pass for any list, as isVisible() is
    // false for every child of a hidden window.
    f.Show();
    f.form->RebuildTaskGrid();
    EXPECT_FALSE(f.form->Grid().isVisible());
    EXPECT_TRUE(f.form->findChild<QLabel*>(u"LabelNoTask"_s)->isVisible());
}

// The geometry is in twips, 15 to the pixel: 900 x 500 pixels go in as 13500 x 7500, and left 150
// and top 300 stand for 10 and 20 pixels. Size, state and shade height are compared on the way
// back, the position is not.
TEST(FormMain, GeometryInTwipsRoundTrips) {
    Fixture f;
    f.Show();
    WindowGeometry g;
    g.left = 150;
    g.top = 300;
    g.width = 900 * 15;
    g.height = 500 * 15;
    f.form->PlaceWindow(g);
    // The window system may carry out a resize after the call has returned, so the test waits for
    // the new height before it reads the geometry.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 500; }));
    const WindowGeometry back = f.form->Geometry();
    EXPECT_EQ(back.width, 900 * 15);
    EXPECT_EQ(back.height, 500 * 15);
    EXPECT_EQ(back.state, 0);
    EXPECT_EQ(back.shadeHeight, 0);
}

TEST(FormMain, AShortWindowBecomesHighEnoughForAPage) {
    Fixture f;
    f.Show();
    const QRect screen = f.form->ScreenPixels();
    // On a lower screen the window could not be 640 pixels high and also stay inside, which is
    // what the checks below ask for.
    ASSERT_GE(screen.height(), 640);
    // Puts the top 250 pixels above the screen's bottom. Grown to 640 pixels in place, the window
    // would end 389 pixels below the screen (-250 + 639), so it has to move up as well as grow.
    f.form->setGeometry(screen.left() + 10, screen.bottom() - 250, 900, 240);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 240; }));
    f.form->EnsureMinimumHeight();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 640; }));
    EXPECT_LE(f.form->geometry().bottom(), screen.bottom());
    EXPECT_GE(f.form->geometry().top(), screen.top());
    // High enough: left alone.
    f.form->resize(900, 400);
    // Waits until the window really is 400 high. Otherwise the next call might still meet the old
    // 640, and the check after it would prove nothing.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 400; }));
    f.form->EnsureMinimumHeight();
    EXPECT_EQ(f.form->height(), 400);
}

TEST(FormMain, TimerButtonRequestsTheTourAndEscRequestsItsStop) {
    Fixture f;
    f.Show();
    // The spies are connected before the first click, since a spy counts only the signals sent
    // after it was made.
    QSignalSpy start(f.form.get(), &FormMain::TourStartRequested);
    QSignalSpy stop(f.form.get(), &FormMain::TourStopRequested);
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    QWidget* timer = bar->widgetForAction(f.form->Action(u"タイマー"_s));
    ASSERT_NE(timer, nullptr);
    QTest::mouseClick(timer, Qt::LeftButton);
    EXPECT_EQ(start.count(), 1);
    EXPECT_EQ(stop.count(), 0);
    // The tour sets the button itself; that is not a request.
    f.form->SetTimerButton(true, u"TIMER_ACTIVE"_s);
    EXPECT_EQ(f.form->ActionPicture(u"タイマー"_s), u"TIMER_ACTIVE"_s);
    EXPECT_EQ(start.count(), 1);
    // The button is down by now because SetTimerButton put it there, so the same click that asked
    // for a start before asks for a stop this time.
    QTest::mouseClick(timer, Qt::LeftButton);
    EXPECT_EQ(stop.count(), 1);

    EXPECT_FALSE(f.form->StopRequested());
    f.form->Grid().setFocus();
    // Esc on the grid raises a flag that can be polled. It stays up until ClearStopRequest takes
    // it down.
    QTest::keyClick(&f.form->Grid(), Qt::Key_Escape);
    EXPECT_TRUE(f.form->StopRequested());
    f.form->ClearStopRequest();
    EXPECT_FALSE(f.form->StopRequested());
}

TEST(FormMain, TourButtonsDisabledAndEnabledAgainExceptTheWebHistory) {
    Fixture f;
    // Back is possible, forward is not. This state has to survive disabling and enabling the
    // buttons below.
    f.form->SetWebHistory(true, false);
    const QStringList tourButtons = FormMain::TourButtonCaptions();
    // Fixes the size of the tour's button list, so that adding a button to it or taking one out is
    // noticed here.
    ASSERT_EQ(tourButtons.size(), 14);
    f.form->SetTourButtonsEnabled(false);
    for (const Button& b : kButtons) {
        const QString c = S(b.caption);
        // The shutdown button is not judged by the tour list: it has its own call,
        // SetShutdownButton, and its own visibility.
        if (c == u"シャットダウン"_s) continue;
        EXPECT_EQ(f.form->Action(c)->isEnabled(), !tourButtons.contains(c)) << c.toStdString();
    }
    f.form->SetTourButtonsEnabled(true);
    for (const QString& c : tourButtons) {
        const bool expected = c == u"ＷＥＢ：進む"_s ? false : true; // history: back only
        EXPECT_EQ(f.form->Action(c)->isEnabled(), expected) << c.toStdString();
    }
    // The history reported while the reload button is disabled waits for the tour's end.
    f.form->SetTourButtonsEnabled(false);
    f.form->SetWebHistory(false, true);
    // Forward has become possible in the meantime, yet the button stays off while the tour's
    // buttons are disabled. Enabling them below applies the latest history, not the one from
    // before.
    EXPECT_FALSE(f.form->Action(u"ＷＥＢ：進む"_s)->isEnabled());
    f.form->SetTourButtonsEnabled(true);
    EXPECT_FALSE(f.form->Action(u"ＷＥＢ：戻る"_s)->isEnabled());
    EXPECT_TRUE(f.form->Action(u"ＷＥＢ：進む"_s)->isEnabled());
}

// In the normal layout the console and the web pane take turns: showing one hides the other. A
// click also writes the choice into the settings.
TEST(FormMain, ConsoleButtonShowsAndHidesThePane) {
    Fixture f;
    f.Show();
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    QWidget* button = bar->widgetForAction(f.form->Action(u"コンソール"_s));
    EXPECT_FALSE(f.form->ConsolePane()->isVisible());
    EXPECT_TRUE(f.form->IsWebPaneShown());
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(f.form->IsConsoleShown());
    EXPECT_TRUE(f.form->ConsolePane()->isVisible());
    EXPECT_FALSE(f.form->IsWebPaneShown());
    EXPECT_EQ(f.ctx.settings.console, 1);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_FALSE(f.form->IsConsoleShown());
    EXPECT_FALSE(f.form->ConsolePane()->isVisible());
    EXPECT_TRUE(f.form->IsWebPaneShown());
    // The tour's call moves the button with the pane.
    f.form->ShowConsole(true);
    EXPECT_TRUE(f.form->Action(u"コンソール"_s)->isChecked());
}

TEST(FormMain, CompactLayoutGivesTheGridTheWholeWidth) {
    Fixture f;
    f.Show();
    const int normalWidth = f.form->Grid().width();
    f.form->SetCompactLayout(true);
    // Lets the layout settle, since the grid's new width is read below. The same is done after the
    // compact layout ends, before the width is compared with the first one.
    QCoreApplication::processEvents();
    EXPECT_FALSE(f.form->IsPreviewShown());
    EXPECT_FALSE(f.form->IsWebPaneShown());
    EXPECT_FALSE(f.form->IsSearchBoxEnabled());
    EXPECT_FALSE(f.form->ConsolePane()->isVisible());
    EXPECT_GE(f.form->Grid().width(), normalWidth + FormMain::kPreviewWidth);
    f.form->ShowConsole(true);
    EXPECT_TRUE(f.form->ConsolePane()->isVisible());
    // The console is closed before the compact layout ends, because an open console would keep the
    // web pane away and the check for the web pane below would fail.
    f.form->ShowConsole(false);
    f.form->SetCompactLayout(false);
    QCoreApplication::processEvents();
    EXPECT_TRUE(f.form->IsPreviewShown());
    EXPECT_TRUE(f.form->IsWebPaneShown());
    EXPECT_TRUE(f.form->IsSearchBoxEnabled());
    EXPECT_EQ(f.form->Grid().width(), normalWidth);
}

TEST(FormMain, WindowShadeTwiceRestoresTheHeightAndDoesNothingWhenMaximised) {
    Fixture f;
    f.Show();
    // Shading remembers the height to come back to, so the window must have reached its 640 pixels
    // before the click.
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 640; }));
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    QTest::mouseClick(bar->widgetForAction(f.form->Action(u"ウィンドウシェード"_s)),
                      Qt::LeftButton);
    EXPECT_TRUE(f.form->IsWindowShaded());
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() < 200; }));
    EXPECT_EQ(f.form->height(), bar->sizeHint().height() + f.form->statusBar()->sizeHint().height());
    // The height to restore is kept in twips: 640 x 15 = 9600. For a window that is not shaded the
    // same field is 0.
    EXPECT_EQ(f.form->Geometry().shadeHeight, 640 * FormMain::kTwipsPerPixel);
    f.form->ToggleWindowShade();
    EXPECT_FALSE(f.form->IsWindowShaded());
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 640; }));

    // State 2 is the maximised window, 0 the normal and 1 the minimised one.
    f.form->SetWindowState(2);
    f.form->ToggleWindowShade();
    EXPECT_FALSE(f.form->IsWindowShaded());
}

// TOUR STYLE through the real tour: what starting and stopping do to the window.
struct StyleCase {
    int style;
    int heightDuring;   // 0: unchanged
    int stateDuring;
    bool consoleDuring;
    bool shadedDuring;
    // The state once the tour has stopped. For 0 the test also expects the old height of 640 back;
    // for a window still minimised it leaves the height unchecked.
    int stateAfter;
};

class FormMainTourStyle : public ::testing::TestWithParam<StyleCase> {};

// Runs once for each StyleCase with a fixture of its own. The first group of checks holds for
// every style: compact layout, no preview, tour buttons off. Only height, state, console and shade
// come from the case.
TEST_P(FormMainTourStyle, StartAndStop) {
    const StyleCase c = GetParam();
    Fixture f;
    f.Show();
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 640; }));
    Tour& tour = f.MakeTour(c.style);
    ASSERT_TRUE(tour.StartTour(false));

    EXPECT_TRUE(f.form->Action(u"タイマー"_s)->isChecked());
    EXPECT_EQ(f.form->ActionPicture(u"タイマー"_s), u"TIMER_ACTIVE"_s);
    EXPECT_TRUE(f.form->Action(u"シャットダウン"_s)->isVisible());
    EXPECT_TRUE(f.form->Action(u"シャットダウン"_s)->isEnabled());
    EXPECT_TRUE(f.form->IsCompactLayout());
    EXPECT_FALSE(f.form->IsPreviewShown());
    for (const QString& caption : FormMain::TourButtonCaptions())
        EXPECT_FALSE(f.form->Action(caption)->isEnabled()) << caption.toStdString();
    // A case with 0 skips the height. In the table only style 1 names one, 225 pixels.
    if (c.heightDuring) {
        EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == c.heightDuring; }))
            << f.form->height();
    }
    EXPECT_EQ(f.form->WindowState(), c.stateDuring);
    EXPECT_EQ(f.form->IsConsoleShown(), c.consoleDuring);
    EXPECT_EQ(f.form->IsWindowShaded(), c.shadedDuring);

    tour.StopTour();
    EXPECT_FALSE(f.form->Action(u"タイマー"_s)->isChecked());
    EXPECT_EQ(f.form->ActionPicture(u"タイマー"_s), u"TIMER"_s);
    EXPECT_FALSE(f.form->Action(u"シャットダウン"_s)->isVisible());
    EXPECT_FALSE(f.form->IsCompactLayout());
    EXPECT_TRUE(f.form->IsPreviewShown());
    EXPECT_TRUE(f.form->Action(u"ファイル"_s)->isEnabled());
    EXPECT_FALSE(f.form->IsConsoleShown());
    EXPECT_FALSE(f.form->IsWindowShaded());
    EXPECT_EQ(f.form->WindowState(), c.stateAfter);
    if (c.stateAfter == 0) {
        EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->height() == 640; }))
            << f.form->height();
    }
}

// Style 0 leaves size and state alone, 1 lowers the window to 225 pixels, 2 opens the console, 3
// shades the window, and 4 and 5 minimise it. After the stop, 4 and 5 are still minimised and the
// rest are back to normal.
INSTANTIATE_TEST_SUITE_P(
    Styles, FormMainTourStyle,
    ::testing::Values(StyleCase{0, 0, 0, false, false, 0}, StyleCase{1, 225, 0, false, false, 0},
                      StyleCase{2, 0, 0, true, false, 0}, StyleCase{3, 0, 0, false, true, 0},
                      StyleCase{4, 0, 1, false, false, 1},
                      // Without a tray icon, hiding minimises (a way back stays).
                      StyleCase{5, 0, 1, false, false, 1}));

TEST(FormMainRender, MainWindowAndTouring) {
    Fixture f;
    f.ctx.settings.split = 300;
    f.form->resize(1100, 780);
    f.Show();
    f.form->SetCaptionSource([] { return u"QUORVIN SINGLE 1.0 [ サンプル.dat ]"_s; });
    f.form->UpdateCaption();
    f.form->RebuildTaskGrid();
    f.form->SelectTaskRow(2);
    f.form->ShowConsole(true);
    f.form->SetConsoleText(
        u"[12:00:00] QUORVIN SINGLE 1.0 [ サンプル.dat ] を起動しました。\r\n"
        "[12:00:00] 現在、2026/12/14(月) 12:00:00 です。\r\n"
        "[12:00:01] ｉ タスクリストの情報を更新しました。"_s);
    f.form->SetStatusPanel(u"タスクリストの情報を更新しました。"_s, 4);
    f.form->SetBusyPanel(1, u"消灯"_s);
    // Taken before the tour starts, as starting switches the window to the compact layout.
    const QImage normal = Save(*f.form, u"main-window.png"_s);
    EXPECT_FALSE(normal.isNull());

    Tour& tour = f.MakeTour(0);
    ASSERT_TRUE(tour.StartTour(false));
    f.form->SetStatusPanel(u"巡回を開始しました。"_s, 4);
    const QImage touring = Save(*f.form, u"main-window-touring.png"_s);
    EXPECT_FALSE(touring.isNull());
    // Every sample row is on screen in both layouts.
    GridTask& grid = f.form->Grid();
    const QModelIndex last = grid.model()->index(grid.model()->rowCount() - 1, 0);
    // visualRect gives viewport coordinates, so the cell is compared with the viewport's rectangle
    // and not with the grid's.
    EXPECT_TRUE(grid.viewport()->rect().contains(grid.visualRect(last)));
    tour.StopTour();
}

TEST(FormMain, DisplaySwitchHidesEndedTasksAndShutdownButtonShowsItsState) {
    Fixture f;
    f.Show();
    f.form->RebuildTaskGrid();
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    QTest::mouseClick(bar->widgetForAction(f.form->Action(u"表示切替"_s)), Qt::LeftButton);
    int hidden = 0;
    for (int r = 0; r < f.ctx.tasks.Count(); ++r) {
        // Grid row r stands for task r even when rows are hidden, because hiding a row does not
        // shift the ones below it.
        const bool ended = f.ctx.tasks.at(r).State == TaskState::Ended;
        EXPECT_EQ(f.form->Grid().isRowHidden(r), ended) << r;
        hidden += ended;
    }
    // A list without an ended task would pass the loop with nothing hidden; this makes sure that
    // there was one.
    EXPECT_GT(hidden, 0);
    QTest::mouseClick(bar->widgetForAction(f.form->Action(u"表示切替"_s)), Qt::LeftButton);
    for (int r = 0; r < f.ctx.tasks.Count(); ++r) EXPECT_FALSE(f.form->Grid().isRowHidden(r)) << r;

    // Outside a tour the button is invisible, so it is set up by this call before the clicks. The
    // first click then puts it down, the second lets it up, and the picture follows.
    f.form->SetShutdownButton(true, false, true);
    QTest::mouseClick(bar->widgetForAction(f.form->Action(u"シャットダウン"_s)), Qt::LeftButton);
    EXPECT_TRUE(f.form->IsShutdownButtonDown());
    EXPECT_EQ(f.form->ActionPicture(u"シャットダウン"_s), u"SHUTDOWN_ON"_s);
    QTest::mouseClick(bar->widgetForAction(f.form->Action(u"シャットダウン"_s)), Qt::LeftButton);
    EXPECT_EQ(f.form->ActionPicture(u"シャットダウン"_s), u"SHUTDOWN_OFF"_s);
}

TEST(FormMain, HidingWithoutATrayIconMinimises) {
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    qvtest::FillSampleList(ctx.tasks, kNow);
    // The tray is declared before the window that receives its address, so it is destroyed after
    // the window. Its function answers that there is no notification area, and hiding then has to
    // leave the window minimised and not hidden.
    CTray tray(nullptr, [] { return false; }); // no notification area
    FormMain form(ctx.tasks, ctx.settings, clock, &tray);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.HideWindow();
    EXPECT_EQ(form.WindowState(), 1);
    EXPECT_FALSE(form.isHidden());
}

TEST(FormMain, FileDialogsShowTheListFiltersAndTakeQueuedAnswers) {
    // The core separates label and patterns by "|" and patterns by ";", Qt joins its filters with
    // ";;" and separates patterns by blanks. "CSV|*.csv;*.txt" becomes "CSV (*.csv *.txt)", while
    // a label that already names its pattern gets no second one. A closing "|" adds no filter, and
    // an empty list stays empty.
    const struct {
        const char16_t* core;
        const char16_t* dialog;
    } filters[] = {
        {u"タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat",
         u"タスクリスト(*.qvtask);;タスクリスト(*.Dat)"},
        {u"CSV|*.csv;*.txt", u"CSV (*.csv *.txt)"},
        {u"すべて|*.*|", u"すべて (*.*)"},
        {u"", u""},
    };
    for (const auto& c : filters)
        EXPECT_EQ(UiFileDialog::DialogFilter(QString::fromUtf16(c.core)), QString::fromUtf16(c.dialog))
            << QString::fromUtf16(c.core).toStdString();

    // The window's dialogs start at the list's own path, or in the folder for a new list.
    ManualClock clock{kNow};
    HeadlessHost host;
    AppContext ctx{clock, host};
    FormMain form(ctx.tasks, ctx.settings, clock);
    // The record of asked dialogs is shared by the whole process; without this, entries of earlier
    // dialogs could stand in the list compared at the end.
    UiFileDialog::ClearAsked();
    // Queued answers are used in order: the save dialog takes this path, the open dialog takes the
    // null string, which stands for a cancelled dialog.
    UiFileDialog::SetNextAnswer(u"/tmp/chosen.qvtask"_s);
    UiFileDialog::SetNextAnswer(QString());
    EXPECT_EQ(form.SaveFileDialog(u"x|*.qvtask"_s, u"/d/タスクリスト"_s, u"/d/タスクリスト/週末.qvtask"_s),
              u"/tmp/chosen.qvtask"_s);
    EXPECT_EQ(form.OpenFileDialog(u"x|*.qvtask"_s, u"/d/タスクリスト"_s), QString());
    // Each dialog leaves the place it started from: the save dialog the list's own path, the open
    // dialog, which was given no path, the folder.
    EXPECT_EQ(UiFileDialog::Asked(),
              (QStringList{u"/d/タスクリスト/週末.qvtask"_s, u"/d/タスクリスト"_s}));
}
