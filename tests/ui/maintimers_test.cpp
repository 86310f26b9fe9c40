// The main window's timers on the real window: the reminder counting down in its panel and
// starting the tour, the user actions that reset it, nothing started inside another
// operation's wait, the tray lamp over ticks, the status line's expiry, the first-registration
// hint, the one-second pass with its end re-read, the web focus; the splitter rail's split
// rules and the large toolbar pictures. Pictures go to build/screenshots.
#include "GridSamples.h"
#include "TestEnv.h"
#include "UiTestUtil.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "notify/desktop/SoundPlayer.h"
#include "notify/desktop/Tray.h"
#include "app/Registration.h"
#include "app/TourDepsFactory.h"
#include "tour/Tour.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/MainTimers.h"
#include "ui/SplitRail.h"
#include "ui/ToolbarPictures.h"
#include "util/File.h"

#include <QAction>
#include <QDir>
#include <QEventLoop>
#include <QLabel>
#include <QSignalSpy>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <memory>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

// Tests give their end times in seconds counted from the fixture's clock, which begins at this
// instant, so expected remaining times and retry delays can be worked out by hand.
const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));
// The timer button's action is looked up by this caption, and ActionPicture takes the same string
// to tell which picture the button shows.
const QString kTimer = u"タイマー"_s;

// A window over its own task list and settings, with a context whose host is the window
// (the console's status line reaches the window's status bar), and the real tour.
struct Fixture {
    // The order of these members matters. They are destroyed in reverse, so the tour goes before
    // the tray, sound and context it was built from, the context before the window whose ports it
    // uses, and the window before the list, settings and clock it refers to.
    qvtest::TempDir dir;
    ManualClock clock{kNow};
    TaskList tasks;
    Settings settings;
    std::unique_ptr<FormMain> form;
    std::unique_ptr<AppContext> ctx;
    HeadlessTray tray;
    // The tour gets a sound object of its own, while the window's timers get the one below, so a
    // test that looks at sound.Requests() sees what the timers asked for and no sound of the tour.
    HeadlessSound tourSound;
    SoundPlayer sound;
    std::unique_ptr<Tour> tour;
    // Indices of the tasks the tour's dependencies were asked to read, in call order, with failed
    // reads included.
    std::vector<int> refreshed;
    // Decides the result of a read for a task index. Left empty, every read succeeds.
    std::function<bool(int)> refresh;

    explicit Fixture(bool samples = false) {
        // The list is filled before the window is built over it. Tests that change the list later
        // call RebuildTaskGrid when they need the rows.
        if (samples) qvtest::FillSampleList(tasks, kNow);
        form = std::make_unique<FormMain>(tasks, settings, clock);
        form->resize(1000, 640);
        ctx = std::make_unique<AppContext>(clock, form->Ports());
        ctx->startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        settings.soundReminder = QStringLiteral(QUORVIN_SOURCE_DIR "/resources/Reminder.wav");
        TourDeps d = MakeTourDeps(
            *ctx, *form, tray, tourSound, nullptr,
            [](const QString&) -> BidEngine* { return nullptr; }, nullptr, nullptr, nullptr,
            [] { return 0; });
        // The context carries settings and tasks of its own, so the tour is pointed at the
        // fixture's objects, the ones the window was built over. Without these lines a task added
        // through Add would be in the window's list but not in the tour's.
        d.tasks = &tasks;
        d.settings = &settings;
        d.host = &form->Ports();
        // The index is recorded before the result is chosen, so a read that is made to fail still
        // counts as an attempt.
        d.refreshTask = [this](int i) {
            refreshed.push_back(i);
            return refresh ? refresh(i) : true;
        };
        tour = std::make_unique<Tour>(d);
        // The timers take plain pointers to the console, the tour and the sound, so this has to
        // come after the context and the tour have been created.
        form->Timers().Attach(&ctx->console, tour.get(), &sound);
        // The tests run without the program's main loop.
        form->Timers().SetMainLoopLevel(0);
    }
    // This is a void method because ASSERT_TRUE returns from the function it stands in. A failure
    // here ends Show but not the test that called it.
    void Show() {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // Appends an enabled task ending endsIn seconds after the clock's present time, which differs
    // from kNow once a test has advanced the clock. The key is made from the list's size,
    // x700000000 for the first task and x700000001 for the second, so keys stay distinct as long
    // as no task is removed.
    BidTask& Add(const QString& title, qint64 endsIn) {
        BidTask t = qvtest::GridTask(u"YAHOO"_s, u"x"_s + QString::number(700000000 + tasks.Count()),
                                     title, clock.Now().addSecs(endsIn));
        t.Enabled = true;
        t.BidTime = 5;
        tasks.AppendTask(t);
        return tasks.at(tasks.Count() - 1);
    }
    MainTimers& T() { return form->Timers(); }
    Reminder& R() { return form->Timers().GetReminder(); }
    // Gives the widget the toolbar made for an action, so that a test can send it real mouse
    // clicks or measure its place instead of triggering the action directly.
    QWidget* Button(const QString& caption) {
        auto* bar = form->findChild<QToolBar*>(u"TBar"_s);
        return bar->widgetForAction(form->Action(caption));
    }
};

// Pending events are handled first so that the picture shows the finished layout. A failed save is
// reported through EXPECT_TRUE, and the image is still returned to the caller.
QImage Save(QWidget& w, const QString& name) {
    QCoreApplication::processEvents();
    const QImage image = w.grab().toImage();
    QDir().mkpath(QStringLiteral(QUORVIN_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QUORVIN_SCREENSHOT_DIR "/") + name;
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return image;
}

} // namespace

TEST(MainTimers, ReminderCountsDownAndStartsTheTourAtZero) {
    Fixture f;
    // 90000 seconds are 25 hours, so this task's end cannot come due while the test runs.
    f.Add(u"遠い時計"_s, 90000);
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 1;
    f.settings.reminderAlarm = true;
    f.settings.reminderTimer = true;
    f.Show();
    auto* panel = f.form->findChild<QLabel*>(u"リマインダ"_s);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->toolTip(), u"リマインダの残り時間です。"_s);
    EXPECT_EQ(panel->text(), u"--:--"_s); // not started before the load sequence
    // The reminder is driven by calling Tick directly, one call for each second, so a whole minute
    // passes without waiting.
    f.T().Start();
    EXPECT_TRUE(f.R().IsRunning());
    EXPECT_EQ(panel->text(), u"01:00"_s);
    f.R().Tick();
    EXPECT_EQ(panel->text(), u"00:59"_s);
    // With the tick above these make 59 of the 60 ticks in a one-minute limit, which leaves 00:01
    // and must not yet have set anything off.
    for (int k = 0; k < 58; ++k) f.R().Tick();
    EXPECT_EQ(panel->text(), u"00:01"_s);
    EXPECT_FALSE(f.tour->IsRunning());
    EXPECT_TRUE(f.sound.Requests().isEmpty());
    f.R().Tick();
    // At 0: stopped, the reminder sound, the timer button down and the tour running.
    EXPECT_EQ(panel->text(), u"--:--"_s);
    EXPECT_FALSE(f.R().IsRunning());
    ASSERT_EQ(f.sound.Requests().size(), 1);
    // The start and the end of the request are compared separately because the path between them
    // depends on where the sources lie.
    EXPECT_TRUE(f.sound.Requests()[0].startsWith(u"play "_s));
    EXPECT_TRUE(f.sound.Requests()[0].endsWith(u"/Reminder.wav"_s));
    EXPECT_TRUE(f.tour->IsRunning());
    EXPECT_TRUE(f.form->Action(kTimer)->isChecked());
    // While the tour runs the reminder stays stopped; the tour's end starts it again.
    f.R().Tick();
    EXPECT_EQ(panel->text(), u"--:--"_s);
    f.tour->StopTour();
    EXPECT_TRUE(f.R().IsRunning());
    EXPECT_EQ(panel->text(), u"01:00"_s);
}

TEST(MainTimers, ReminderWithoutAlarmOrTimerOnlyStopsAndOffStaysStopped) {
    Fixture f;
    f.Add(u"遠い時計"_s, 90000);
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 1;
    f.settings.reminderAlarm = false;
    f.settings.reminderTimer = false;
    f.T().Start();
    // 60 ticks use up the whole one-minute limit, so the count does reach its end here, with both
    // the alarm and the tour switched off.
    for (int k = 0; k < 60; ++k) f.R().Tick();
    EXPECT_FALSE(f.R().IsRunning());
    EXPECT_EQ(f.form->ReminderText(), u"--:--"_s);
    EXPECT_TRUE(f.sound.Requests().isEmpty());
    EXPECT_FALSE(f.tour->IsRunning());

    // Switched off: a restart leaves it stopped.
    f.settings.reminderEnabled = false;
    f.R().Restart();
    EXPECT_FALSE(f.R().IsRunning());
    EXPECT_EQ(f.form->ReminderText(), u"--:--"_s);
    // A limit below a minute counts as one minute.
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 0;
    f.R().Restart();
    EXPECT_EQ(f.form->ReminderText(), u"01:00"_s);
}

TEST(MainTimers, ReminderStoppedWhileADialogIsOpen) {
    Fixture f;
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 10;
    f.T().Start();
    f.R().Tick();
    // Ten minutes are 600 seconds, and one tick leaves 599, shown as 09:59.
    EXPECT_EQ(f.form->ReminderText(), u"09:59"_s);
    // The options dialog opens over the splash window; the count starts again when both
    // have closed.
    f.T().SuspendReminder();
    f.T().SuspendReminder();
    EXPECT_FALSE(f.R().IsRunning());
    EXPECT_EQ(f.form->ReminderText(), u"--:--"_s);
    // A tick that arrives while the reminder is suspended must neither count nor bring the time
    // back into the panel.
    f.R().Tick();
    EXPECT_EQ(f.form->ReminderText(), u"--:--"_s);
    f.T().ResumeReminder();
    // Suspensions nest: two were made, so after one resume the other still holds the reminder, and
    // the second resume is what starts it from the full time.
    EXPECT_FALSE(f.R().IsRunning());
    f.T().ResumeReminder();
    EXPECT_TRUE(f.R().IsRunning());
    EXPECT_EQ(f.form->ReminderText(), u"10:00"_s);
    EXPECT_EQ(f.R().Countdown(), 0);
}

// Each user action sets the count back to 0.
TEST(MainTimers, ReminderResetByKeysGridClicksToolbarClicksAndTheHooks) {
    // The sample list is needed because one of the actions clicks a cell in the grid's third row.
    Fixture f(true);
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 10;
    f.Show();
    f.form->RebuildTaskGrid();
    f.T().Start();
    GridTask& grid = f.form->Grid();
    // The rectangle is taken after the window is shown and the grid rebuilt, since visualRect
    // depends on the laid-out rows.
    const QRect row = grid.visualRect(grid.model()->index(2, 6));
    struct Action {
        const char* name;
        std::function<void()> act;
    };
    // The key and mouse actions go through real events sent to the widgets. The last one calls
    // NoteUserActivity itself, the entry point for activity that does not arrive as a key or click
    // in these widgets.
    const Action actions[] = {
        {"key in the grid", [&] { QTest::keyClick(&grid, Qt::Key_Down); }},
        {"key in the search box",
         [&] {
             QWidget* search = f.form->findChild<QWidget*>(u"ComboSearch"_s);
             QTest::keyClick(search, Qt::Key_A);
         }},
        {"grid click", [&] { QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, row.center()); }},
        {"toolbar click", [&] { QTest::mouseClick(f.Button(u"表示切替"_s), Qt::LeftButton); }},
        {"web navigation or context menu", [&] { f.T().NoteUserActivity(); }},
    };
    for (const Action& a : actions) {
        for (int k = 0; k < 5; ++k) f.R().Tick();
        // Countdown holds the seconds already passed, not those left: 5 of 600 leave 595, which
        // the panel shows as 09:55.
        ASSERT_EQ(f.R().Countdown(), 5) << a.name;
        EXPECT_EQ(f.form->ReminderText(), u"09:55"_s) << a.name;
        a.act();
        EXPECT_EQ(f.R().Countdown(), 0) << a.name;
        EXPECT_TRUE(f.R().IsRunning()) << a.name;
        // One tick after the reset must read 09:59. Had the action not reset the count, this sixth
        // tick would give 09:54.
        f.R().Tick();
        EXPECT_EQ(f.form->ReminderText(), u"09:59"_s) << a.name;
        // Takes the tick just made back out, so the next action again meets a count of exactly 5.
        f.R().ResetCountdown();
    }
    // The toolbar click restarts the reminder: its panel shows the whole time at once.
    f.R().Tick();
    QTest::mouseClick(f.Button(u"表示切替"_s), Qt::LeftButton);
    EXPECT_EQ(f.form->ReminderText(), u"10:00"_s);
}

TEST(MainTimers, NothingStartsInsideAnotherOperationsWait) {
    Fixture f;
    f.Add(u"遠い時計"_s, 90000);
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 1;
    f.settings.reminderAlarm = false;
    f.settings.reminderTimer = true;
    // The exec() below runs at event loop level 1, so that level is declared to be the main loop.
    // The wait inside it opens a deeper loop, and this difference tells the timers that another
    // operation is waiting. The fixture's usual level is 0 because the other tests call in with no
    // loop running.
    f.T().SetMainLoopLevel(1);
    f.T().Start();
    for (int k = 0; k < 59; ++k) f.R().Tick();
    ASSERT_EQ(f.form->ReminderText(), u"00:01"_s);

    // The program's main loop, and in it an operation that waits for a page (its own event
    // loop): the reminder's last tick falls into that wait.
    bool startedInsideWait = true;
    // Both flags begin with the value that fails the test, so the expectations after the loop
    // cannot pass if the inner callback never ran.
    bool stillRunningInsideWait = false;
    QEventLoop mainLoop;
    QTimer::singleShot(0, &mainLoop, [&] {
        // Queued before WaitMs starts, so it fires in the loop that WaitMs runs and not in the
        // outer one.
        QTimer::singleShot(0, [&] {
            EXPECT_TRUE(f.T().OtherOperationWaiting());
            f.R().Tick();
            startedInsideWait = f.tour->IsRunning();
            stillRunningInsideWait = f.R().IsRunning();
        });
        WaitMs(30);
        // Back in the main loop: the next tick acts.
        EXPECT_FALSE(f.T().OtherOperationWaiting());
        EXPECT_FALSE(f.tour->IsRunning());
        // The tick inside the wait did use up the last second but stopped short of acting: the
        // panel stands at 00:00 and the reminder is still running.
        EXPECT_EQ(f.form->ReminderText(), u"00:00"_s);
        f.R().Tick();
        mainLoop.quit();
    });
    mainLoop.exec();
    EXPECT_FALSE(startedInsideWait);
    EXPECT_TRUE(stillRunningInsideWait);
    EXPECT_TRUE(f.tour->IsRunning());
    f.tour->StopTour();

    // The same while the window is disabled for a long operation.
    f.T().SetMainLoopLevel(0);
    f.R().Restart();
    for (int k = 0; k < 59; ++k) f.R().Tick();
    f.form->SetMainWindowEnabled(false);
    f.R().Tick();
    // A second tick at zero shows that the count is held there: the panel stays at 00:00 for as
    // long as the window is disabled.
    f.R().Tick();
    EXPECT_FALSE(f.tour->IsRunning());
    EXPECT_EQ(f.form->ReminderText(), u"00:00"_s);
    f.form->SetMainWindowEnabled(true);
    f.R().Tick();
    EXPECT_TRUE(f.tour->IsRunning());
    f.tour->StopTour();
}

TEST(MainTimers, CountPassReReadsTasksThatJustEndedAndDefersInsideAWait) {
    Fixture f;
    f.Add(u"まもなく終了"_s, 2);
    f.Add(u"遠い時計"_s, 90000);
    f.form->RebuildTaskGrid();
    // The signal serves as a counter of the passes that did their work. At the end of the test it
    // shows that a pass during the tour does nothing.
    QSignalSpy preview(&f.T(), &MainTimers::PreviewRemainingTimeTick);
    // Two seconds are still left for the first task, so this pass updates the times and reads
    // nothing.
    f.T().CountPass();
    EXPECT_TRUE(f.refreshed.empty());
    EXPECT_EQ(preview.count(), 1);

    // The end passes while the window is busy: the re-read waits for a free tick.
    f.clock.AdvanceMs(3000);
    // The clock now stands 3 seconds on, one second past the first task's end.
    f.form->SetMainWindowEnabled(false);
    f.T().CountPass();
    EXPECT_TRUE(f.refreshed.empty());
    EXPECT_EQ(f.T().DeferredEndChecks(), 1);
    // The grid already shows the end from the clock alone, although the task has not been read
    // again yet.
    EXPECT_EQ(f.form->Grid().Model().RemainingTimeText(0), u"終了"_s);
    f.form->SetMainWindowEnabled(true);
    f.T().CountPass();
    EXPECT_EQ(f.refreshed, std::vector<int>{0});
    EXPECT_EQ(f.tasks.at(0).State, TaskState::Ended);
    EXPECT_EQ(f.T().DeferredEndChecks(), 0);
    // Only once: "終了" stays, nothing is read again.
    f.clock.AdvanceMs(1000);
    f.T().CountPass();
    EXPECT_EQ(f.refreshed.size(), 1u);

    // A re-read that fails leaves the task and is tried again 15 s later by the pass.
    f.Add(u"読めない時計"_s, 1);
    f.form->RebuildTaskGrid();
    const int unreadable = f.tasks.FindTask(u"YAHOO"_s, f.tasks.at(2).AuctionKey);
    // Reads fail for this one index and succeed for the others.
    f.refresh = [&](int i) { return i != unreadable; };
    f.refreshed.clear();
    f.clock.AdvanceMs(2000);
    f.T().CountPass();
    EXPECT_EQ(f.refreshed, std::vector<int>{unreadable});
    // The failed read must not mark the task as ended, because that state comes with a successful
    // read.
    EXPECT_EQ(f.tasks.at(unreadable).State, TaskState::Stopped);
    // These passes reach 14 seconds after the failed read, still inside the 15-second pause, so no
    // new attempt is made. The single step after the loop completes the pause.
    for (int s = 0; s < 14; ++s) {
        f.clock.AdvanceMs(1000);
        f.T().CountPass();
    }
    EXPECT_EQ(f.refreshed.size(), 1u);
    f.clock.AdvanceMs(1000);
    f.T().CountPass();
    EXPECT_EQ(f.refreshed.size(), 2u);

    // Nothing while the tour runs (the tour keeps the times itself).
    ASSERT_TRUE(f.tour->StartTour(false));
    const int passes = preview.count();
    f.T().CountPass();
    EXPECT_EQ(preview.count(), passes);
    f.tour->StopTour();
}

TEST(MainTimers, TrayLampOverTicks) {
    Fixture f;
    CTray tray(nullptr, [] { return false; });
    // The tray lamp needs a window built with a CTray, which the fixture's own window does not
    // have. The tray is declared first, so it outlives this window.
    FormMain form(f.tasks, f.settings, f.clock, &tray);
    struct Case {
        int from;
        std::vector<int> then;
    };
    // Each row gives a starting picture and what successive ticks turn it into: 0 to 7 run in a
    // circle, 8 and 9 alternate, 10 and 11 alternate, and 12 stays. The first row has nine ticks
    // in order to pass the wrap from 7 to 0.
    const Case cases[] = {
        {0, {1, 2, 3, 4, 5, 6, 7, 0, 1}},
        {8, {9, 8, 9}},
        {10, {11, 10, 11}},
        {12, {12, 12}},
    };
    form.Timers().TrayTick(); // no picture: nothing
    EXPECT_EQ(tray.Picture(), CTray::kNoPicture);
    for (const Case& c : cases) {
        tray.SetPicture(c.from);
        std::vector<int> seen;
        for (size_t k = 0; k < c.then.size(); ++k) {
            form.Timers().TrayTick();
            seen.push_back(tray.Picture());
        }
        EXPECT_EQ(seen, c.then) << c.from;
    }
    form.Timers().Start();
    EXPECT_TRUE(form.Timers().TrayTimer().isActive());
    EXPECT_EQ(form.Timers().TrayTimer().interval(), 1000);
}

TEST(MainTimers, StatusTickClearsTheMessageAndItsMark) {
    Fixture f;
    f.Show();
    // The last argument is the number of status ticks the message lasts: with 2 it survives the
    // first tick and goes at the second.
    f.ctx->console.ShowStatusMessage(u"タスク情報更新"_s, u"！"_s, 2);
    EXPECT_EQ(f.form->StatusText(), u"タスク情報更新"_s);
    EXPECT_EQ(f.form->StatusMarkPicture(), 5);
    auto* mark = f.form->findChild<QLabel*>(u"マーク"_s);
    EXPECT_FALSE(mark->pixmap().isNull());
    f.T().StatusTick();
    EXPECT_EQ(f.form->StatusText(), u"タスク情報更新"_s);
    f.T().StatusTick();
    EXPECT_TRUE(f.form->StatusText().isEmpty());
    // Picture 3 is the state without a mark: the label's pixmap is empty as well.
    EXPECT_EQ(f.form->StatusMarkPicture(), 3);
    EXPECT_TRUE(mark->pixmap().isNull());
    // A message without a time stays.
    f.ctx->console.ShowStatusMessage(u"残ります"_s, u"ｉ"_s, 0);
    for (int k = 0; k < 3; ++k) f.T().StatusTick();
    EXPECT_EQ(f.form->StatusText(), u"残ります"_s);
    // The real timer does the same.
    f.ctx->console.ShowStatusMessage(u"消えます"_s, u"ｉ"_s, 1);
    // The interval is shortened so that the one tick this message lasts comes after about 10 ms.
    f.T().StatusTimer().setInterval(10);
    f.T().StatusTimer().start();
    EXPECT_TRUE(qvtest::WaitUntil([&] { return f.form->StatusText().isEmpty(); }));
}

TEST(MainTimers, WebFocusOnceAtTheNextTick) {
    Fixture f;
    int focused = 0;
    f.T().FocusPageBodyOnNextTick([&] { ++focused; });
    EXPECT_TRUE(f.T().WebTimer().isActive());
    EXPECT_EQ(f.T().WebTimer().interval(), 1000);
    EXPECT_EQ(focused, 0);
    f.T().WebTick();
    EXPECT_EQ(focused, 1);
    EXPECT_FALSE(f.T().WebTimer().isActive());
    // Calling the tick by hand with the timer already stopped shows that the callback itself was
    // dropped, and not merely that the timer no longer fires.
    f.T().WebTick();
    EXPECT_EQ(focused, 1);
}

TEST(MainTimers, MemorandumBounceTops) {
    // The heights repeat every 16 ticks: 16 gives the same 40 as 0, 17 the same 38 as 1, and 159,
    // which is 9 × 16 + 15, the same 24 as 15.
    const std::pair<int, int> cases[] = {{0, 40}, {1, 38}, {4, 33}, {8, 28}, {12, 25},
                                         {15, 24}, {16, 40}, {17, 38}, {159, 24}};
    for (const auto& [tick, top] : cases) EXPECT_EQ(MainTimers::MemorandumTop(tick), top) << tick;
}

TEST(MainTimers, FirstRegistrationHintBouncesAndHides) {
    Fixture f;
    f.Show();
    // Sends the context's hook to the window's timers, so that the hint is tested through
    // NoteFirstRegistration, which also sets the flag in the context's settings.
    f.ctx->showFirstRegistrationHint = [&] { f.T().ShowMemorandum(); };
    QLabel* arrow = f.T().MemorandumLabel(0);
    QLabel* note = f.T().MemorandumLabel(1);
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_FALSE(note->isVisible());
    EXPECT_EQ(arrow->toolTip(), kMemorandumToolTip);
    EXPECT_EQ(note->toolTip(), kMemorandumToolTip);
    EXPECT_FALSE(arrow->pixmap().isNull());
    EXPECT_FALSE(note->pixmap().isNull());

    NoteFirstRegistration(*f.ctx);
    EXPECT_TRUE(f.ctx->settings.flagMemorandum);
    EXPECT_TRUE(arrow->isVisible());
    EXPECT_TRUE(note->isVisible());
    EXPECT_TRUE(f.T().MemorandumTimer().isActive());
    EXPECT_EQ(f.T().MemorandumTimer().interval(), 50);
    // Under the timer button, bouncing.
    QWidget* timer = f.Button(kTimer);
    const int centre = timer->mapTo(f.form.get(), timer->rect().center()).x();
    // One pixel is allowed for rounding when the centres of widgets with odd and even widths are
    // compared.
    EXPECT_LE(qAbs(arrow->geometry().center().x() - centre), 1);
    // MemorandumTop gives heights in its own scale. The label's constant distance from it is
    // measured once at tick 0, and the frames below are compared after taking it off.
    const int shift = arrow->y() - MainTimers::MemorandumTop(0);
    EXPECT_GE(shift, 0);
    // 39 ticks take the arrow through the wraps at 16 and 32, so the jump back to the top height
    // is checked too.
    for (int n = 1; n < 40; ++n) {
        f.T().MemorandumTick();
        EXPECT_EQ(arrow->y() - shift, MainTimers::MemorandumTop(n)) << n;
    }
    const QPoint notePlace = note->pos();
    f.T().MemorandumTick();
    EXPECT_EQ(note->pos(), notePlace); // only the arrow moves
    Save(*f.form, u"main-window-hint-pictures.png"_s);
    // Hidden after 160 ticks.
    while (f.T().MemorandumTicks() < 159) f.T().MemorandumTick();
    // At 159 ticks the hint is still up, and the next tick is the 160th, which hides both labels
    // and stops the timer.
    EXPECT_TRUE(arrow->isVisible());
    f.T().MemorandumTick();
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_FALSE(note->isVisible());
    EXPECT_FALSE(f.T().MemorandumTimer().isActive());

    // Shown once only (FLAG MEMORANDUM); shown again by hand, hidden when the timer button
    // goes down.
    NoteFirstRegistration(*f.ctx);
    EXPECT_FALSE(arrow->isVisible());
    f.T().ShowMemorandum();
    // The arrow has to survive a tick after being shown again, so the tick count cannot still
    // stand at the end of the first showing.
    f.T().MemorandumTick();
    EXPECT_TRUE(arrow->isVisible());
    f.form->SetTimerButton(true, u"TIMER_ACTIVE"_s);
    EXPECT_FALSE(arrow->isVisible());
    EXPECT_FALSE(f.T().MemorandumTimer().isActive());
}

TEST(MainTimers, TimerButtonAnimationFramesWhileTheTourRuns) {
    Fixture f;
    f.Add(u"遠い時計"_s, 90000);
    ASSERT_TRUE(f.tour->StartTour(false));
    EXPECT_EQ(f.form->ActionPicture(kTimer), u"TIMER_ACTIVE"_s);
    QStringList seen;
    // The frame follows from the tick count modulo 16, halved: tick 1 gives 0, ticks 2 and 3 give
    // 1, tick 15 gives 7, and ticks 16 and 17 give 0 again. That is why the plain picture comes
    // once at the start of the list and twice at its end, and why the counter then reads 1.
    for (int k = 0; k < 17; ++k) {
        f.clock.AdvanceMs(1000);
        f.tour->OnTimerTick();
        seen << f.form->ActionPicture(kTimer);
    }
    const QStringList expected = {
        u"TIMER_ACTIVE"_s,   u"TIMER_ACTIVE_1"_s, u"TIMER_ACTIVE_1"_s, u"TIMER_ACTIVE_2"_s,
        u"TIMER_ACTIVE_2"_s, u"TIMER_ACTIVE_3"_s, u"TIMER_ACTIVE_3"_s, u"TIMER_ACTIVE_4"_s,
        u"TIMER_ACTIVE_4"_s, u"TIMER_ACTIVE_5"_s, u"TIMER_ACTIVE_5"_s, u"TIMER_ACTIVE_6"_s,
        u"TIMER_ACTIVE_6"_s, u"TIMER_ACTIVE_7"_s, u"TIMER_ACTIVE_7"_s, u"TIMER_ACTIVE"_s,
        u"TIMER_ACTIVE"_s};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(f.form->AnimationCounter(), 1);
    f.tour->StopTour();
    EXPECT_EQ(f.form->ActionPicture(kTimer), u"TIMER"_s);
    // A new tour starts from the first frame.
    ASSERT_TRUE(f.tour->StartTour(false));
    EXPECT_EQ(f.form->AnimationCounter(), 0);
    f.tour->StopTour();
}

TEST(SplitRail, SplitFromThePointerIsClampedToTheRail) {
    const struct {
        int y, railHeight, split;
    } cases[] = {{-40, 300, 0}, {0, 300, 0}, {1, 300, 1}, {150, 300, 150},
                 {300, 300, 300}, {301, 300, 300}, {5000, 300, 300}, {10, 0, 0}, {10, -5, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SplitFromRail(c.y, c.railHeight), c.split) << c.y << " " << c.railHeight;
    // The height is the rail's top plus the split, with a negative split taken as 0, and is then
    // limited to the room: 152 + 100 gives 252, 152 + 400 is cut to 500, and a negative room gives
    // 0.
    const struct {
        int split, railTop, room, height;
    } heights[] = {{0, 152, 500, 152}, {100, 152, 500, 252}, {348, 152, 500, 500},
                   {400, 152, 500, 500}, {0, 152, 100, 100}, {-3, 152, 500, 152},
                   {10, 152, -1, 0}};
    for (const auto& h : heights)
        EXPECT_EQ(GridHeightForSplit(h.split, h.railTop, h.room), h.height) << h.split;
}

// Dragging the rail's handle with the left button: SPLIT follows the pointer within the rail.
TEST(SplitRail, DraggingTheHandleSetsSplitWithinTheRail) {
    Fixture f(true);
    f.settings.split = 100;
    f.Show();
    f.form->RebuildTaskGrid();
    f.form->LayOut();
    auto* splitter = f.form->findChild<QSplitter*>(u"PictureSplit"_s);
    ASSERT_NE(splitter, nullptr);
    ASSERT_TRUE(qvtest::WaitUntil([&] { return f.form->SplitLine() == FormMain::kRailTop + 100; }));
    const int rail = f.form->RailHeight();
    // The first case drags to 200 inside the rail, so a shorter rail would clamp it and spoil the
    // expected value.
    ASSERT_GT(rail, 200);
    // The handle takes up part of the splitter's height, so this is the lowest place the split
    // line can reach.
    const int room = splitter->height() - splitter->handleWidth();
    struct Case {
        const char* name;
        int railY; // where the pointer goes, inside the rail's coordinates
        int split;
        int line;
    };
    // The cases run one after another on the same window. The last one shows that the handle comes
    // back from the clamped end, and it leaves a split of 50 for the checks after the loop.
    const Case cases[] = {
        {"inside", 200, 200, FormMain::kRailTop + 200},
        {"above the rail", -120, 0, FormMain::kRailTop},
        {"at the top", 0, 0, FormMain::kRailTop},
        {"below the rail", rail + 80, rail, room},
        {"back inside", 50, 50, FormMain::kRailTop + 50},
    };
    for (const Case& c : cases) {
        // QSplitter keeps a hidden handle at index 0, and the one between the first two widgets
        // has index 1.
        QSplitterHandle* handle = splitter->handle(1);
        QTest::mousePress(handle, Qt::LeftButton, {}, QPoint(6, handle->height() / 2));
        // The pointer's place in the handle's coordinates: the split line goes there.
        const QPoint target = handle->mapFrom(splitter, QPoint(6, FormMain::kRailTop + c.railY));
        // A drag is reported as a move with no button as its cause and the left button among those
        // held, so the two arguments differ.
        QMouseEvent move(QEvent::MouseMove, target, handle->mapToGlobal(target), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &move);
        // The place is mapped again because the handle may have moved with the drag, and the
        // target worked out before the move would then point elsewhere.
        QTest::mouseRelease(handle, Qt::LeftButton, {},
                            handle->mapFrom(splitter, QPoint(6, FormMain::kRailTop + c.railY)));
        QCoreApplication::processEvents();
        EXPECT_EQ(f.settings.split, c.split) << c.name;
        EXPECT_EQ(f.form->SplitLine(), c.line) << c.name;
    }
    // Neither pane shown (the tour's compact layout): the grid reaches the rail's bottom and
    // SPLIT keeps its value.
    f.form->SetCompactLayout(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form->Grid().parentWidget()->height(), splitter->height());
    EXPECT_EQ(f.settings.split, 50);
    f.form->SetCompactLayout(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(f.form->SplitLine(), FormMain::kRailTop + 50);
}

TEST(MainTimers, LargeIconsSwitchTheToolbarPicturesAndBack) {
    Fixture f(true);
    f.Show();
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    const QStringList keys = {u"TIMER"_s, u"SAVE_AS"_s, u"SEARCH"_s, u"YAHOO"_s};
    // Compares each button's icon with the picture expected for its current key, pixel by pixel.
    // Both sides are converted to ARGB32, so a difference in storage format alone does not count
    // as a mismatch.
    auto shows = [&](bool large) {
        for (const QString& caption : FormMain::ToolbarCaptions()) {
            const QString key = f.form->ActionPicture(caption);
            const QIcon icon = f.form->Action(caption)->icon();
            const int size = large ? 32 : 16;
            EXPECT_FALSE(icon.isNull()) << caption.toStdString();
            EXPECT_EQ(icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32),
                      ToolbarPicture(key, large).toImage().convertToFormat(QImage::Format_ARGB32))
                << caption.toStdString();
        }
    };
    shows(false);
    const int smallHeight = bar->height();
    f.form->SetLargeIcons(true);
    EXPECT_TRUE(f.form->LargeIcons());
    EXPECT_EQ(bar->iconSize(), QSize(32, 32));
    shows(true);
    QCoreApplication::processEvents();
    // The height is read after the events have been processed, because the toolbar is laid out
    // anew only then.
    EXPECT_GT(bar->height(), smallHeight);
    // The timer's frames and the shutdown picture come from the large list too.
    f.form->SetTimerButton(true, u"TIMER_ACTIVE_3"_s);
    EXPECT_EQ(f.form->Action(kTimer)->icon().pixmap(32, 32).toImage().convertToFormat(
                  QImage::Format_ARGB32),
              TimerAnimationFrame(3, true).toImage().convertToFormat(QImage::Format_ARGB32));
    f.form->SetTimerButton(false, u"TIMER"_s);
    f.form->RebuildTaskGrid();
    f.settings.reminderEnabled = true;
    f.T().Start();
    f.R().Tick();
    Save(*f.form, u"main-window-large-icons.png"_s);
    f.form->SetLargeIcons(false);
    EXPECT_EQ(bar->iconSize(), QSize(16, 16));
    shows(false);
}

TEST(MainTimersRender, HintShownAndReminderCounting) {
    Fixture f(true);
    f.form->resize(1100, 700);
    f.settings.split = 300;
    f.settings.reminderEnabled = true;
    f.settings.reminderLimit = 10;
    f.Show();
    f.form->SetCaptionSource([] { return u"QUORVIN SINGLE 1.0 [ サンプル.dat ]"_s; });
    f.form->UpdateCaption();
    f.form->RebuildTaskGrid();
    f.T().Start();
    // 83 of 600 seconds leave 517, which is 8 minutes and 37 seconds.
    for (int k = 0; k < 83; ++k) f.R().Tick();
    EXPECT_EQ(f.form->ReminderText(), u"08:37"_s);
    f.ctx->console.ShowStatusMessage(u"\"キヤノン EOS-1V HS 電池グリップ付\" を追加しました。"_s,
                                     u"ｉ"_s, 5);
    f.T().ShowMemorandum();
    // Six ticks bring the arrow partway through its bounce, so the saved picture does not show it
    // at its starting height.
    for (int k = 0; k < 6; ++k) f.T().MemorandumTick();
    const QImage image = Save(*f.form, u"main-window-hint.png"_s);
    EXPECT_FALSE(image.isNull());
    // The hint lies over the grid's header, not over the toolbar's buttons' row.
    auto* bar = f.form->findChild<QToolBar*>(u"TBar"_s);
    EXPECT_GE(f.T().MemorandumLabel(1)->y(), bar->geometry().bottom());
}
