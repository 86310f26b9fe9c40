// The tour: start and stop, the refresh schedule, the pre-display, the bid trigger, the end
// of an auction, the window arrangements, the completion, and the guards that keep one task
// from being bid on twice.
#include "TourFixture.h"
#include "util/File.h"

#include "store/Settings.h"
#include "tasks/TaskList.h"
#include "util/PriceRules.h"
#include "app/TourDepsFactory.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include "util/Fiber.h"

using namespace qv;
using namespace qvtest;

namespace {

class TourTest : public TourFixture {};

TEST(TourRules, RefreshIntervalAndBoundaries) {
    // The values sit on both sides of each threshold: 180 still gives 15 s and 181 gives 60, 43200
    // (12 hours) still gives 60, 172800 (48 hours) still gives 180. A moment already passed, such
    // as -30, falls in the shortest interval.
    const std::pair<qint64, int> table[] = {
        {-30, 15},     {0, 15},       {180, 15},     {181, 60},     {43200, 60},
        {43201, 180},  {172800, 180}, {172801, 300}, {9999999, 300},
    };
    for (const auto& [secs, interval] : table)
        EXPECT_EQ(RefreshIntervalSeconds(secs), interval) << secs;

    // What is counted is how often the clock's second changes, not how much time went by. A start
    // at .900 tells the two apart: 100 ms later the second has turned, 99 ms later it has not.
    // Swapped arguments give a negative count.
    const QDateTime t(QDate(2026, 12, 14), QTime(12, 0, 0, 900));
    EXPECT_EQ(SecondBoundaries(t, t.addMSecs(100)), 1); // 12:00:00.900 -> 12:00:01.000
    EXPECT_EQ(SecondBoundaries(t, t.addMSecs(99)), 0);
    EXPECT_EQ(SecondBoundaries(t.addMSecs(100), t), -1);
    EXPECT_EQ(SecondBoundaries(ZeroDate(), ZeroDate().addMSecs(1500)), 1);

    const std::pair<int, int> styles[] = {{-4, 0}, {0, 0}, {3, 3}, {5, 5}, {9, 5}};
    for (const auto& [in, out] : styles) EXPECT_EQ(EffectiveTourStyle(in), out) << in;
}

TEST_F(TourTest, RefreshIntervalAtItsThresholds) {
    struct Case {
        qint64 secondsToBid;
        qint64 sinceLastTour;
        bool refreshed;
    };
    // Most pairs stand one second short of the interval or exactly on it: with 180 s to the bid,
    // 14 s since the last refresh is too early and 15 is due.
    const Case cases[] = {
        {180, 14, false},    {180, 15, true},     {181, 59, false},    {181, 60, true},
        {43200, 60, true},   {43201, 179, false}, {43201, 180, true},  {172800, 180, true},
        {172801, 299, false}, {172801, 300, true},
    };
    Add(u"one"_s, 100000);
    ASSERT_TRUE(tour->StartTour(false));
    for (const Case& c : cases) {
        clock.AdvanceMs(5000); // a fresh second boundary since the last refresh
        BidTask& t = ctx.tasks.at(0);
        // The schedule works from the bid moment, which lies BidTime seconds before the end.
        // Adding BidTime puts that moment exactly secondsToBid away: with a BidTime of 15 and 180
        // wanted, the end is 195 s ahead. The clock must be advanced before this, or the distances
        // would be 5 s off.
        t.EndTime = Now().addSecs(c.secondsToBid + t.BidTime);
        t.LastTour = Now().addSecs(-c.sinceLastTour);
        refreshed.clear();
        tour->TourStep();
        EXPECT_EQ(!refreshed.empty(), c.refreshed) << c.secondsToBid << " " << c.sinceLastTour;
    }
}

// The start puts LastTour so far back that all three tasks are due at once. One step still
// refreshes one task, and the next step goes on with the one after it.
TEST_F(TourTest, AfterStartEveryTaskIsRefreshedOncePerStepInListOrder) {
    Add(u"a"_s, 7200);
    Add(u"b"_s, 86400);
    Add(u"c"_s, 400000);
    ctx.tasks.at(1).Enabled = false; // held tasks are refreshed too
    ASSERT_TRUE(tour->StartTour(false));
    tour->TourStep();
    tour->TourStep(); // no second boundary since the last refresh: nothing
    EXPECT_EQ(refreshed, (std::vector<int>{0}));
    Step();
    Step();
    EXPECT_EQ(refreshed, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(tour->RefreshCursor(), 2);
    EXPECT_EQ(ctx.tasks.at(2).LastTour, Now());
    Step();
    EXPECT_EQ(refreshed.size(), 3u); // every interval runs for a minute or more now
    EXPECT_EQ(host.renderedRows, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(awake.notices, 5); // the system is told once per step
}

TEST_F(TourTest, PreDisplayForTheFirstNearBidOnlyAndNoRefreshMeanwhile) {
    ctx.settings.tuningPlayTime = 45;
    Add(u"first"_s, 45);  // bid moment 30 s away
    Add(u"second"_s, 45); // the same moment
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    Step();
    Step();
    EXPECT_EQ(yahoo.preDisplays, (std::vector<int>{0}));
    // The far task would otherwise be refreshed: its interval is 180 s, and the start sets
    // LastTour 300 s back. The list is empty because the near bid holds refreshes off.
    EXPECT_TRUE(refreshed.empty());
    EXPECT_TRUE(yahoo.bids.empty());

    // A watch-only task near its moment suppresses the refresh but gets no pre-display.
    tour->StopTour();
    ctx.tasks.Clear();
    yahoo.preDisplays.clear();
    refreshed.clear();
    // The watch-only task stands first and shares its moment with the task behind it. It counts as
    // the first near one, so the second task gets no pre-display either.
    Add(u"watch"_s, 45).WatchOnly = true;
    Add(u"bid"_s, 45);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    Step();
    EXPECT_TRUE(yahoo.preDisplays.empty());
    EXPECT_TRUE(refreshed.empty());
    EXPECT_FALSE(tour->PreDisplayDone());
}

TEST_F(TourTest, HeldTaskIsRefreshedButNeverBidOn) {
    BidTask& held = Add(u"held"_s, 600, 30);
    held.Enabled = false;
    held.State = TaskState::Stopped;
    // An enabled task has to be present, since a held one alone gives the tour nothing to watch
    // and StartTour would return false.
    Add(u"other"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Stopped);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::Watching);
    Step();
    EXPECT_EQ(refreshed.front(), 0);
    // Enough steps to pass both the bid moment at 570 s and the end at 600 s, so that a bid on the
    // held task would have had its chance.
    for (int i = 0; i < 700; ++i) Step();
    EXPECT_TRUE(yahoo.bids.empty());
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Ended); // its end was seen, nothing more
}

TEST_F(TourTest, DueDetection) {
    // Bid moment reached or not, state, enabled, end time: only the due ones are bid on.
    struct Case {
        const char* title;
        qint64 endsIn;
        qint32 bidTime;
        qint16 state;
        bool enabled;
        bool due;
    };
    // A task is due when endsIn minus bidTime is zero or less and the auction still runs: 10 - 60
    // = -50 is due, 30 - 10 = 20 is not. With endsIn 0 the auction is over and the passed moment
    // no longer counts. Won does not bar a bid here, BidPlaced does.
    const Case cases[] = {
        {"moment now", 10, 10, TaskState::Watching, true, true},
        {"moment passed", 10, 60, TaskState::Watching, true, true},
        {"state 5", 10, 20, TaskState::Won, true, true},
        {"moment ahead", 30, 10, TaskState::Watching, true, false},
        {"held", 10, 20, TaskState::Watching, false, false},
        {"placed", 10, 20, TaskState::BidPlaced, true, false},
        {"ended", 0, 20, TaskState::Watching, true, false},
    };
    for (const Case& c : cases) {
        BidTask& t = Add(QString::fromUtf8(c.title), c.endsIn, c.bidTime);
        t.State = c.state;
        t.Enabled = c.enabled;
    }
    // Called without StartTour, which would change states, so the due check sees them as the table
    // gives them. All three due tasks are bid on in this single step.
    tour->TourStep();
    std::vector<int> expected;
    for (int i = 0; i < int(std::size(cases)); ++i)
        if (cases[i].due) expected.push_back(i);
    EXPECT_EQ(yahoo.bids, expected);
    // The auction that has ended is not bid on: the remaining-time pass refreshes it and
    // records its end.
    EXPECT_EQ(ctx.tasks.at(6).State, TaskState::Ended);
    EXPECT_NE(std::find(refreshed.begin(), refreshed.end(), 6), refreshed.end());
    EXPECT_EQ(window.remainingTexts[6], u"終了"_s);
}

TEST_F(TourTest, RemainingTimePassOverEveryTaskOutsideTheTour) {
    Add(u"running"_s, 90);
    Add(u"ended"_s, 0).State = TaskState::BidPlaced;
    Add(u"won"_s, 0).State = TaskState::Won;
    ConnectTourToContext(ctx, *tour);
    ASSERT_TRUE(ctx.remainingTimePass);
    ctx.remainingTimePass();
    EXPECT_EQ(window.remainingTexts[0], u"--:01:30"_s);
    EXPECT_EQ(window.remainingTexts[1], u"終了"_s);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::Ended);
    EXPECT_EQ(ctx.tasks.at(2).State, TaskState::Won); // a won task keeps its state
    // Just the BidPlaced task at its end is read again. The running auction does not need it, and
    // the won one is left out although its end has come too.
    EXPECT_EQ(refreshed, std::vector<int>{1});
    EXPECT_EQ(host.windowEnabledHistory, (std::vector<bool>{false, true}));
}

TEST_F(TourTest, AnExtendedAuctionFoundAtItsEndStaysWatched) {
    // With a bidTime of 0 the bid moment and the end coincide. Once the end is reached no bid is
    // due, and what the page shows on the re-read decides how the task goes on.
    Add(u"extended"_s, 1, 0);
    Add(u"far"_s, 90000);
    onRefresh = [this](int i) {
        if (i == 0) ctx.tasks.at(0).EndTime = Now().addSecs(300);
    };
    ASSERT_TRUE(tour->StartTour(false));
    refreshed.clear();
    Step(1000);
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Watching);
    EXPECT_EQ(window.remainingTexts[0], u"--:05:00"_s);
    EXPECT_TRUE(yahoo.bids.empty());
}

TEST_F(TourTest, EndedTaskIsRefreshedForTenMinuteBoundariesThenNever) {
    BidTask& ended = Add(u"ended"_s, 0);
    ended.State = TaskState::Ended;
    ended.Enabled = false;
    // The ended task is disabled, so without this one StartTour would have nothing to watch.
    Add(u"far"_s, 900000);
    ASSERT_TRUE(tour->StartTour(false));
    std::vector<QDateTime> times;
    onRefresh = [&](int i) {
        if (i == 0) times.push_back(Now());
    };
    for (int i = 0; i < 20 * 60; ++i) Step();
    // Has to hold before times.back() below, which must not be called on an empty vector.
    ASSERT_FALSE(times.empty());
    // Every 15 s while the end is at most ten minute boundaries back.
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_EQ(SecondBoundaries(times[k - 1], times[k]), 15);
    // The limit counts minute boundaries, so its length in seconds depends on where in its minute
    // the end falls. The two checks pin it from both sides: the last refresh is still at -10, and
    // another one 15 s later would lie beyond it.
    EXPECT_EQ(TaskList::MinutesUntil(times.back(), ctx.tasks.at(0).EndTime), -10);
    EXPECT_LT(TaskList::MinutesUntil(times.back().addSecs(15), ctx.tasks.at(0).EndTime), -10);
}

TEST_F(TourTest, StartAndStopArrangeTheWindowAndSayWhatHappens) {
    Add(u"a"_s, 90000);
    BidTask& placed = Add(u"placed"_s, 90000);
    placed.State = TaskState::BidPlaced;
    BidTask& heldWatching = Add(u"held"_s, 90000);
    heldWatching.Enabled = false;
    heldWatching.State = TaskState::Watching;
    ctx.settings.tourStyle = 1;
    window.windowState = 2;
    window.windowHeight = 700;
    ctx.tasks.at(0).RetryCount = 2;

    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_TRUE(tour->IsRunning());
    EXPECT_TRUE(tour->TimerActive());
    EXPECT_EQ(tour->TimerInterval(), 1000);
    EXPECT_EQ(window.timerPicture, u"TIMER_ACTIVE"_s);
    EXPECT_TRUE(window.shutdownEnabled && window.shutdownVisible && !window.shutdownDown);
    EXPECT_EQ(window.shutdownPicture, u"SHUTDOWN_OFF"_s);
    EXPECT_FALSE(window.tourButtonsEnabled);
    EXPECT_TRUE(window.compactLayout);
    EXPECT_EQ(window.windowState, 0);
    EXPECT_EQ(window.windowHeight, 225);
    EXPECT_EQ(ctx.tasks.at(0).RetryCount, 0);
    // 300 s is the longest interval of the schedule, so a LastTour that far back makes a task due
    // whatever its distance to the bid.
    EXPECT_EQ(ctx.tasks.at(0).LastTour, Now().addSecs(-300));
    EXPECT_EQ(host.statusText, u"巡回を開始しました。"_s);
    EXPECT_EQ(ConsoleLines().last(), u"全タスクの巡回を開始します。"_s);
    // A second start on top of a running tour changes nothing.
    EXPECT_FALSE(tour->StartTour(false));
    EXPECT_EQ(CountLines(u"全タスクの巡回を開始します。"_s), 1);

    tour->StopTour();
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_FALSE(tour->TimerActive());
    EXPECT_EQ(window.timerPicture, u"TIMER"_s);
    EXPECT_FALSE(window.timerButtonDown);
    EXPECT_FALSE(window.shutdownEnabled || window.shutdownVisible);
    EXPECT_TRUE(window.tourButtonsEnabled);
    EXPECT_FALSE(window.compactLayout);
    EXPECT_EQ(window.windowState, 2); // the height stays: the window was not normal
    EXPECT_EQ(window.windowHeight, 225);
    EXPECT_EQ(window.geometryApplied, 1);
    // The stop resets tasks that could be started again and leaves BidPlaced as it is, so a later
    // start does not take the placed bid for open work.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Stopped);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::BidPlaced);
    EXPECT_EQ(ctx.tasks.at(2).State, TaskState::Stopped); // startable, held or not
    EXPECT_EQ(host.statusText, u"巡回を停止しました。"_s);
    EXPECT_EQ(ConsoleLines().last(), u"全タスクの巡回を停止しました。"_s);
}

TEST_F(TourTest, TourStyleOutsideTheRangeActsAsFiveAndStyleTwoRestoresTheConsole) {
    Add(u"a"_s, 90000);
    Add(u"b"_s, 90000);
    ctx.settings.tourStyle = 9;
    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_EQ(tour->StartedStyle(), 5);
    EXPECT_EQ(tray.picture, 0);
    EXPECT_EQ(tray.toolTip, u"Quorvin[入札タイマー作動中] 2 個の入札タスクを監視中。"_s);
    EXPECT_TRUE(tray.shown);
    EXPECT_EQ(tray.balloons,
              QStringList{u"i|Quorvin|タスクトレイに格納して、自動入札を継続します。"_s});
    EXPECT_TRUE(window.hidden);
    tour->StopTour();

    ctx.settings.tourStyle = 2;
    // Hidden beforehand, so that the tour has to show the console and the stop has to return to
    // the state found at the start.
    window.consoleShown = false;
    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_TRUE(window.consoleShown);
    tour->StopTour();
    EXPECT_FALSE(window.consoleShown);
}

TEST_F(TourTest, NothingToWatch) {
    // "/auto" ends silently; the timer button explains and comes up again.
    EXPECT_FALSE(tour->StartTour(true));
    EXPECT_EQ(window.silentEnds, 1);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_FALSE(tour->StartTour(false));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text, u"商品が一つも登録されていません。最低一つ登録してください。"_s);
    EXPECT_EQ(host.messages[0].icon, MsgIcon::Information);

    // The list is no longer empty, but neither a placed bid nor a disabled task can be started.
    // The result is the same refusal with a different message.
    Add(u"done"_s, 90000).State = TaskState::BidPlaced;
    Add(u"held"_s, 90000).Enabled = false;
    EXPECT_FALSE(tour->StartTour(true));
    EXPECT_EQ(window.silentEnds, 2);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_FALSE(tour->StartTour(false));
    EXPECT_EQ(host.messages.back().text,
              u"全ての入札タスクが完了していますので、巡回の必要が有りません。"_s);
    EXPECT_FALSE(window.timerButtonDown);
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_TRUE(ConsoleLines().isEmpty());
}

TEST_F(TourTest, CompletionWithAndWithoutShutdown) {
    struct Case {
        bool buttonDown;
        int others;   // -1: the count is unknown
        bool trayPicture;
        bool shutdown;
    };
    // The shutdown needs the button down and a known count of 0 together. An unknown count is
    // treated as if another instance were still running. The tray picture has no say in it.
    const Case cases[] = {
        {true, 0, true, true},
        {true, 1, false, false}, // a second instance still runs
        {true, -1, false, false},
        {false, 0, true, false},
    };
    for (const Case& c : cases) {
        ctx.tasks.Clear();
        ctx.console.SetText(QString());
        Add(u"last"_s, 10, 10);
        // The dependencies are copied and a new Tour is built from them, so that neither the
        // counter nor the shutdown request of the previous case carries over.
        TourDeps d = tour->Deps();
        d.otherInstanceCount = nullptr;
        if (c.others >= 0) d.otherInstanceCount = [this] { return others; };
        tour = std::make_unique<Tour>(d);
        others = c.others;
        ASSERT_TRUE(tour->StartTour(false));
        // Set after the start, because StartTour leaves the shutdown button up.
        window.shutdownDown = c.buttonDown;
        tray.picture = c.trayPicture ? 3 : -1;
        const int closesBefore = window.shutdownCloses;
        // The bid moment is 10 - 10 = 0 s away, so this one step places the last open bid, finds
        // nothing more to watch and completes the tour in the same call.
        tour->TourStep(); // bids, then nothing is left to watch
        EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
        EXPECT_FALSE(tour->IsRunning());
        EXPECT_FALSE(tour->TimerActive());
        EXPECT_EQ(tour->ShutdownRequested(), c.shutdown);
        EXPECT_EQ(window.shutdownCloses - closesBefore, c.shutdown ? 1 : 0);
        EXPECT_EQ(CountLines(u"シャットダウンします。"_s), c.shutdown ? 1 : 0);
        if (c.trayPicture) {
            EXPECT_EQ(tray.picture, 12);
            EXPECT_EQ(tray.toolTip, u"Quorvin[全タスク終了]ダブルクリックで結果確認できます。"_s);
        } else {
            EXPECT_EQ(tray.picture, -1);
        }
        EXPECT_EQ(ConsoleLines().last(), u"全タスクの巡回を停止しました。"_s);
    }
    // Outside a running tour nothing completes.
    window.shutdownDown = true;
    // Button down and a count of 0 would allow the shutdown, and the last case left a counter
    // installed. What prevents it is that no tour is running.
    others = 0;
    const int closes = window.shutdownCloses;
    tour->CompleteTour();
    EXPECT_EQ(window.shutdownCloses, closes);
}

TEST_F(TourTest, OneBidPerTaskEvenWhenTheTourIsReenteredDuringIt) {
    Add(u"due"_s, 10, 10);
    Add(u"later"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    // While the engine waits for pages, window events run: ticks, a second start, a step.
    bool timerDuringBid = true;
    // Each call tries another way back into the tour while the bid on task 0 is still open.
    // HandleDueTask(0) goes straight to the task, past the search for due ones, so the guard has
    // to hold there as well.
    yahoo.onBid = [&](int) {
        timerDuringBid = tour->TimerActive();
        tour->OnTimerTick();
        EXPECT_FALSE(tour->StartTour(false));
        EXPECT_FALSE(tour->StartTour(true));
        tour->TourStep();
        tour->HandleDueTask(0);
    };
    tour->TourStep();
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    EXPECT_FALSE(timerDuringBid);
    EXPECT_TRUE(tour->TimerActive()); // re-armed after the step
    EXPECT_EQ(tour->TimerInterval(), 1000);
    yahoo.onBid = nullptr;
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    EXPECT_EQ(window.silentEnds, 0);
}

TEST_F(TourTest, AFailureStateAnEngineShouldNotGiveNeverLeavesTheTaskWatching) {
    Add(u"due"_s, 10, 10);
    Add(u"later"_s, 90000);
    // The answer reports a failure but names the state Watching. Taken over as it is, the task
    // would be due again at the next step and be bid on a second time, so the tour records Failed
    // instead.
    yahoo.answer = {kBidFailed, TaskState::Watching, u"?"_s};
    ASSERT_TRUE(tour->StartTour(false));
    for (int i = 0; i < 5; ++i) Step();
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Failed);
}

TEST_F(TourTest, StopRequests) {
    Add(u"a"_s, 10, 10);
    Add(u"b"_s, 10, 10);
    Add(u"c"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    // Stopped while the first bid runs: that bid ends, no further task is started.
    yahoo.onBid = [&](int) { tour->StopTour(); };
    EXPECT_TRUE(tour->IsRunning());
    tour->OnTimerTick();
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    // The result of the bid under way is still recorded after the stop, while the task behind it,
    // equally due, becomes Stopped without a bid.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::Stopped);
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_FALSE(tour->TimerActive());

    // Esc: the next tick stops instead of stepping.
    yahoo.onBid = nullptr;
    // Task b is Stopped and can be started again, and its bid moment has come. A tick that stepped
    // would bid on it, which the unchanged bid list below rules out.
    ASSERT_TRUE(tour->StartTour(false));
    window.stopRequested = true;
    refreshed.clear();
    clock.AdvanceMs(1000);
    tour->OnTimerTick();
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_TRUE(refreshed.empty());
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    EXPECT_FALSE(window.stopRequested);
    // The display refresh was not touched by a tick that only stopped.
    EXPECT_EQ(host.displayRefreshHistory, (std::vector<bool>{false, true}));
}

TEST_F(TourTest, TheRefreshAfterABidWaitsUntilNoBidIsNear) {
    // Three auctions whose bids come two seconds apart, and one far away.
    Add(u"a"_s, 10, 10);
    Add(u"b"_s, 12, 10);
    Add(u"c"_s, 14, 10);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    std::vector<QString> events;
    yahoo.onBid = [&](int i) { events.push_back(u"bid "_s + QString::number(i)); };
    onRefresh = [&](int i) { events.push_back(u"refresh "_s + QString::number(i)); };
    tour->TourStep();
    EXPECT_EQ(events, std::vector<QString>{u"bid 0"_s}); // b is due in 2 s: nothing refreshed
    events.clear();
    Step(2000);
    EXPECT_EQ(events, std::vector<QString>{u"bid 1"_s});
    events.clear();
    Step(2000);
    // The last bid: no bid is near any more, the three refreshes follow in the order of the bids.
    EXPECT_EQ(events, (std::vector<QString>{u"bid 2"_s, u"refresh 0"_s, u"refresh 1"_s,
                                            u"refresh 2"_s}));
}

TEST_F(TourTest, TheAccountIsLoggedInAheadWithThePreDisplayWhileNoBidIsNear) {
    struct Case {
        const char* what;
        qint64 momentInMs; // when the first step runs
        bool works;        // the login ahead succeeds
        bool ahead;        // a login ahead was asked for
        bool preDisplay;   // the page was opened ahead of the bid
    };
    const Case cases[] = {
        {"30 s ahead", 30000, true, true, true},
        {"30 s ahead, the login fails", 30000, false, true, true},
        {"10.1 s ahead", 10100, true, true, true},
        {"10 s ahead: the bid logs in itself", 10000, true, false, true},
        // The bid goes first and opens its page itself.
        {"due now", 0, true, false, false},
    };
    for (const Case& c : cases) {
        tour->StopTour();
        ctx.tasks.Clear();
        yahoo.loginsAhead.clear();
        yahoo.preDisplays.clear();
        yahoo.bids.clear();
        yahoo.loginAheadWorks = c.works;
        Add(u"next"_s, 60, 60).EndTime = Now().addMSecs(60000 + c.momentInMs);
        Add(u"far"_s, 90000);
        ASSERT_TRUE(tour->StartTour(false)) << c.what;
        tour->TourStep();
        EXPECT_EQ(yahoo.preDisplays, c.preDisplay ? std::vector<int>{0} : std::vector<int>{})
            << c.what;
        EXPECT_EQ(yahoo.loginsAhead, c.ahead ? std::vector<int>{0} : std::vector<int>{})
            << c.what;
        // Whether the login ahead worked or not, the bid comes at its moment and is reported
        // as the engine says.
        for (int i = 0; i < 40 && yahoo.bids.empty(); ++i) Step();
        EXPECT_EQ(yahoo.bids, std::vector<int>{0}) << c.what;
        EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced) << c.what;
        EXPECT_EQ(yahoo.loginsAhead.size(), c.ahead ? 1u : 0u) << c.what; // never at the bid
    }
}

TEST_F(TourTest, NearBidsArePreparedOnceEachAheadAndBidAtTheirMoment) {
    ctx.settings.tuningPlayTime = 45;
    ctx.settings.parallelBids = 8;
    yahoo.canPrepare = true;
    yahoo.maxParallel = 8;
    Add(u"near"_s, 45);                        // moment 30 s away
    Add(u"near too"_s, 45);
    Add(u"watch only"_s, 45).WatchOnly = true;  // nothing to prepare
    Add(u"held"_s, 45).Enabled = false;
    Add(u"beyond the window"_s, 75);           // moment 60 s away, past TUNING PLAY TIME
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    Step();
    Step();
    EXPECT_EQ(yahoo.preparations, (std::vector<int>{0, 1}));
    // Prepared: no page opened and no login ahead besides.
    EXPECT_TRUE(yahoo.preDisplays.empty());
    EXPECT_TRUE(yahoo.loginsAhead.empty());
    EXPECT_TRUE(yahoo.bids.empty());

    // A changed price is prepared again; a task that is removed lets its page go.
    ctx.tasks.at(1).BidPrice = YenToCurrency(2000);
    const QString removedKey = u"YAHOO\t"_s + ctx.tasks.at(0).AuctionKey;
    ctx.tasks.DeleteTask(0, false);
    Step();
    EXPECT_EQ(yahoo.preparations, (std::vector<int>{0, 1, 0}));
    EXPECT_NE(std::find(yahoo.released.begin(), yahoo.released.end(), removedKey),
              yahoo.released.end());

    // At its moment the prepared task is bid on, and a retry is prepared anew.
    ctx.settings.retry = 1;
    ctx.settings.retryTimes = 3;
    ctx.settings.retryInterval = 5;
    yahoo.answer = {kBidUncertain, 6, u"不明"_s};
    for (int i = 0; i < 40 && yahoo.bids.empty(); ++i) Step();
    EXPECT_EQ(yahoo.bids, (std::vector<int>{0}));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Watching); // retried later
    yahoo.answer = {};
    for (int i = 0; i < 40 && yahoo.bids.size() < 2; ++i) Step();
    EXPECT_EQ(yahoo.bids, (std::vector<int>{0, 0}));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(std::count(yahoo.preparations.begin(), yahoo.preparations.end(), 0), 3);
}

TEST_F(TourTest, NoBidIsPreparedCloseToAMomentAndTheMomentEndsTheTasksOwnSlowPreparation) {
    ctx.settings.tuningPlayTime = 45;
    ctx.settings.parallelBids = 8;
    yahoo.canPrepare = true;
    yahoo.maxParallel = 8;
    // Row 0 bids in 0.4 s: nothing is prepared before its bid (row 0 itself is too close),
    // row 1 (30 s) after it.
    Add(u"soon"_s, 15).EndTime = Now().addMSecs(15400);
    Add(u"later"_s, 45);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    QStringList events;
    yahoo.onBid = [&](int i) { events << u"bid %1"_s.arg(i); };
    tour->TourStep();
    EXPECT_TRUE(yahoo.preparations.empty());
    for (int i = 0; i < 5 && yahoo.bids.empty(); ++i) Step();
    EXPECT_EQ(yahoo.bids, (std::vector<int>{0}));
    EXPECT_EQ(yahoo.preparations, (std::vector<int>{1}));

    // Both moments come while the preparations still load pages: row 0's ends soon after and
    // its bid follows; row 1's would take long, so its moment ends it and row 1 bids at once,
    // in the same step.
    tour->StopTour();
    ctx.tasks.Clear();
    yahoo.bids.clear();
    yahoo.preparations.clear();
    events.clear();
    Add(u"due during its preparation"_s, 19); // moment 4 s away
    Add(u"due during its longer one"_s, 19);
    Add(u"far"_s, 90000);
    yahoo.onPrepare = [&](int i) {
        events << u"prepare %1"_s.arg(i);
        if (i == 0) clock.AdvanceMs(5000); // the moments pass while the pages load
        EventWait wait;
        QTimer::singleShot(i == 0 ? 20 : 60000, &wait, &EventWait::quit);
        wait.exec();
        events << u"prepared %1"_s.arg(i);
    };
    ASSERT_TRUE(tour->StartTour(false));
    tour->TourStep();
    EXPECT_EQ(events, (QStringList{u"prepare 0"_s, u"prepare 1"_s, u"prepared 0"_s, u"bid 0"_s,
                                   u"bid 1"_s}));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::BidPlaced);
}

TEST_F(TourTest, ATaskWhoseMomentComesDuringAnotherBidIsBidOnInTheSameStep) {
    // Task 0's moment is 1.5 s after task 1's; task 1's bid takes 2 s.
    Add(u"later in the list order"_s, 11, 10).EndTime = Now().addMSecs(11500);
    Add(u"first due"_s, 10, 10);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    yahoo.onBid = [&](int i) {
        if (i == 1) clock.AdvanceMs(2000);
    };
    tour->TourStep();
    EXPECT_EQ(yahoo.bids, (std::vector<int>{1, 0}));
}

TEST_F(TourTest, ADueTaskIsHandedOverBeforeTheEndReReadOfAnEarlierTask) {
    // Row 0's auction has just ended (a placed bid: its end is read again); row 1 is due now
    // further down the list. Row 2 is due three seconds later, row 3 far away.
    Add(u"just ended"_s, 0, 5).State = TaskState::BidPlaced;
    Add(u"due"_s, 5, 5);
    Add(u"next"_s, 8, 5);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    ctx.tasks.at(0).State = TaskState::BidPlaced;
    std::vector<QString> events;
    yahoo.onBid = [&](int i) { events.push_back(u"bid "_s + QString::number(i)); };
    onRefresh = [&](int i) { events.push_back(u"refresh "_s + QString::number(i)); };
    tour->TourStep();
    // The bid first; the re-read follows the bids and waits while the next bid is near.
    EXPECT_EQ(events, std::vector<QString>{u"bid 1"_s});
    EXPECT_EQ(window.remainingTexts[0], u"終了"_s);
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    // The next item's page is opened right after the bid, not at its own moment.
    EXPECT_EQ(yahoo.preDisplays, std::vector<int>{2});
    events.clear();
    Step(3000);
    // The last near bid: the left re-read follows it, then the refreshes after the bids.
    EXPECT_EQ(events, (std::vector<QString>{u"bid 2"_s, u"refresh 0"_s, u"refresh 1"_s,
                                            u"refresh 2"_s}));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Ended);
    EXPECT_EQ(yahoo.preDisplays, std::vector<int>{2}); // none at the moment of a due task
}

TEST_F(TourTest, RemainingTimesAndMomentsFollowEveryChangeOfTheList) {
    // The step keeps each row's instants and texts; every change shows in the next step.
    Add(u"a"_s, 90);
    Add(u"b"_s, 5 * 86400);
    Add(u"c"_s, 40 * 3600);
    Add(u"d"_s, 20 * 86400);
    ASSERT_TRUE(tour->StartTour(false));
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    const Change changes[] = {
        {"nothing", [] {}},
        {"a second later", [this] { clock.AdvanceMs(1000); }},
        {"the end of a extended by two minutes",
         [this] { ctx.tasks.at(0).EndTime = ctx.tasks.at(0).EndTime.addSecs(120); }},
        {"b ends within the hour", [this] { ctx.tasks.at(1).EndTime = Now().addSecs(1800); }},
        {"an hour later", [this] { clock.AdvanceMs(3600 * 1000); }},
        {"the first row deleted: the rows move up", [this] { ctx.tasks.DeleteTask(0, false); }},
        {"a row appended", [this] { Add(u"e"_s, 600).AuctionKey = u"x200000000"_s; }},
        {"the clock set back", [this] { clock.AdvanceMs(-7000); }},
        {"the rows sorted by their ends", [this] { ctx.tasks.SortByEndTime(Now()); }},
    };
    for (const Change& c : changes) {
        c.apply();
        tour->TourStep();
        for (int i = 0; i < ctx.tasks.Count(); ++i)
            EXPECT_EQ(window.remainingTexts[i], RemainingTimeText(ctx.tasks.at(i).EndTime, Now()))
                << c.what << ", row " << i;
    }
    // A row whose end is moved so that its moment is now is bid on in that step.
    const int row = ctx.tasks.Count() - 1;
    ASSERT_EQ(ctx.tasks.at(row).State, TaskState::Watching);
    ctx.tasks.at(row).EndTime = Now().addSecs(10);
    ctx.tasks.at(row).BidTime = 10;
    tour->TourStep();
    EXPECT_EQ(yahoo.bids, std::vector<int>{row});
}

TEST_F(TourTest, APreciseTimerIsArmedForABidMomentBeforeTheNextTick) {
    Add(u"soon"_s, 30, 10).EndTime = Now().addMSecs(20400); // moment in 10.4 s
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    tour->TourStep();
    EXPECT_EQ(tour->BidTimerDelay(), -1); // more than a tick away: the ticks come first
    Step(9800);
    EXPECT_EQ(tour->BidTimerDelay(), 600); // 10.4 s - 9.8 s
    EXPECT_EQ(tour->TimerInterval(), 1000);
    Step(600);
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    // Nothing else is near: no precise timer.
    EXPECT_EQ(tour->BidTimerDelay(), -1);
    // A held task or a placed bid arms nothing.
    Add(u"held"_s, 30, 10).EndTime = Now().addMSecs(10500);
    ctx.tasks.at(2).Enabled = false;
    Step(100);
    EXPECT_EQ(tour->BidTimerDelay(), -1);
}

TEST_F(TourTest, ThePreciseTimerStartsTheBidAtItsMoment) {
    // On the real clock of the event loop: the timer fires and the step bids.
    Add(u"soon"_s, 30, 10).EndTime = Now().addMSecs(20300);
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    Step(9900); // the moment is 400 ms ahead
    ASSERT_EQ(tour->BidTimerDelay(), 400);
    clock.AdvanceMs(400); // the manual clock reaches the moment as the timer fires
    const int ticks = window.animationSteps;
    QElapsedTimer waited;
    waited.start();
    while (yahoo.bids.empty() && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(yahoo.bids, std::vector<int>{0});
    // It was the bid's own timer, not the once-a-second tick (which advances the animation).
    EXPECT_EQ(window.animationSteps, ticks);
}

TEST_F(TourTest, BidsOfDifferentTasksRunAtOnceUpToParallelBidsEachWithItsOwnOutcome) {
    // Three tasks due together; the first bid waits longest for its pages, the last shortest.
    struct Case {
        const char* what;
        int parallel; // PARALLEL BIDS
        std::vector<QString> events;
    };
    const Case cases[] = {
        {"1: one after another in list order", 1,
         {u"start 0"_s, u"end 0"_s, u"start 1"_s, u"end 1"_s, u"start 2"_s, u"end 2"_s}},
        {"2: the third starts when one of two ends", 2,
         {u"start 0"_s, u"start 1"_s, u"end 1"_s, u"start 2"_s, u"end 2"_s, u"end 0"_s}},
        {"8: all at once, each ends after its own wait", 8,
         {u"start 0"_s, u"start 1"_s, u"start 2"_s, u"end 2"_s, u"end 1"_s, u"end 0"_s}},
    };
    const int waitMs[] = {240, 80, 20};
    for (const Case& c : cases) {
        tour->StopTour();
        ctx.tasks.Clear();
        yahoo.bids.clear();
        ctx.settings.parallelBids = c.parallel;
        ctx.settings.retry = 1;
        yahoo.maxParallel = 1 << 20;
        // Each task its own answer: placed, refused for the price, uncertain (retried).
        yahoo.answerFor = {{0, {kBidPlaced, 6, QString()}},
                           {1, {kBidFailed, TaskState::FailedPrice, u"高い"_s}},
                           {2, {kBidUncertain, 6, u"不明"_s}}};
        for (int i = 0; i < 3; ++i) Add(u"t"_s + QString::number(i), 100, 100);
        Add(u"far"_s, 90000);
        std::vector<QString> events;
        int mostAtOnce = 0;
        yahoo.onBid = [&](int i) {
            events.push_back(u"start "_s + QString::number(i));
            mostAtOnce = std::max(mostAtOnce, tour->BidsInFlight());
            WaitMs(waitMs[i]);
            events.push_back(u"end "_s + QString::number(i));
        };
        ASSERT_TRUE(tour->StartTour(false)) << c.what;
        const qsizetype mark = ConsoleLines().size();
        tour->TourStep();
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(mostAtOnce, std::min(c.parallel, 3)) << c.what;
        EXPECT_EQ(tour->BidsInFlight(), 0) << c.what;
        EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced) << c.what;
        EXPECT_EQ(ctx.tasks.at(1).State, TaskState::FailedPrice) << c.what;
        EXPECT_EQ(ctx.tasks.at(2).State, TaskState::Watching) << c.what;
        EXPECT_EQ(ctx.tasks.at(2).RetryCount, 1) << c.what;
        // Every outcome line follows its own task's line, whatever ran in between.
        const QStringList lines = ConsoleLines().mid(mark);
        for (const auto& [title, outcome] :
             {std::pair{u"t0"_s, u"↑成功！"_s}, std::pair{u"t1"_s, u"↑失敗：高い→ ツール"_s},
              std::pair{u"t2"_s, u"↑失敗：不明→ 一定時間後にリトライ(1回目)します。"_s}}) {
            const qsizetype at = std::find_if(lines.begin(), lines.end(),
                                              [&](const QString& l) { return l.startsWith(outcome); }) -
                                 lines.begin();
            ASSERT_LT(at, lines.size()) << c.what << " " << outcome.toStdString();
            ASSERT_GT(at, 0) << c.what;
            EXPECT_EQ(lines.at(at - 1), title + u" に、1500 円で入札します。"_s)
                << c.what << " " << outcome.toStdString();
        }
        // Under one at a time the console reads as it always did: each task's line once.
        if (c.parallel == 1) {
            EXPECT_EQ(lines.count(u"t0 に、1500 円で入札します。"_s), 1) << c.what;
        }
    }
    // The main window came back once no bid ran any more.
    ASSERT_FALSE(host.windowEnabledHistory.empty());
    EXPECT_TRUE(host.windowEnabledHistory.back());
}

TEST_F(TourTest, AStopWhileBidsRunLetsThemFinishAndStartsNoNewOne) {
    for (const bool stop : {true, false}) {
        const char* what = stop ? "stopped during the bids" : "not stopped";
        tour->StopTour();
        ctx.tasks.Clear();
        yahoo.bids.clear();
        yahoo.answerFor.clear();
        yahoo.answer = {};
        ctx.settings.parallelBids = 8;
        yahoo.maxParallel = 1 << 20;
        Add(u"a"_s, 10, 10);
        Add(u"b"_s, 10, 10);
        Add(u"later"_s, 13, 10); // due 3 s on, while the two bids still run
        Add(u"far"_s, 90000);
        yahoo.onBid = [&](int i) {
            if (i == 1) {
                // While both wait: the stop (or not), then the later task's moment.
                if (stop) QTimer::singleShot(10, tour.get(), [&] { tour->StopTour(); });
                QTimer::singleShot(20, tour.get(), [&] { clock.AdvanceMs(3000); });
            }
            WaitMs(60);
        };
        ASSERT_TRUE(tour->StartTour(false)) << what;
        tour->TourStep();
        if (stop) {
            // The two bids in flight ended with their outcomes; the task due meanwhile was not
            // started, and the tour stopped once they had ended.
            EXPECT_EQ(yahoo.bids, (std::vector<int>{0, 1})) << what;
            EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced) << what;
            EXPECT_EQ(ctx.tasks.at(1).State, TaskState::BidPlaced) << what;
            EXPECT_EQ(ctx.tasks.at(2).State, TaskState::Stopped) << what;
            EXPECT_FALSE(tour->IsRunning()) << what;
        } else {
            EXPECT_EQ(yahoo.bids, (std::vector<int>{0, 1, 2})) << what;
            EXPECT_EQ(ctx.tasks.at(2).State, TaskState::BidPlaced) << what;
            EXPECT_TRUE(tour->IsRunning()) << what;
        }
        EXPECT_EQ(tour->BidsInFlight(), 0) << what;
    }
}

TEST_F(TourTest, BidsStillWaitingWhenTheProgramQuitsEndWithNothingRecorded) {
    ctx.settings.parallelBids = 8;
    yahoo.maxParallel = 1 << 20;
    Add(u"a"_s, 10, 10);
    Add(u"b"_s, 10, 10);
    Add(u"far"_s, 90000);
    bool unwound = false;
    yahoo.onBid = [&](int i) {
        struct Mark {
            bool* flag;
            ~Mark() { *flag = true; }
        } mark{&unwound};
        if (i == 0) {
            // The quit comes while both bids wait for their pages.
            QTimer::singleShot(20, tour.get(), [&] { tour->FinishBidsNow(); });
        }
        WaitMs(60000);
        ADD_FAILURE() << "a wait of a bid ended by the quit went on";
    };
    ASSERT_TRUE(tour->StartTour(false));
    QElapsedTimer took;
    took.start();
    tour->TourStep();
    EXPECT_LT(took.elapsed(), 30000);
    EXPECT_TRUE(unwound);
    EXPECT_EQ(tour->BidsInFlight(), 0);
    EXPECT_EQ(yahoo.bids, (std::vector<int>{0, 1}));
    // Neither a success nor a failure was recorded or reported.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Watching);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::Watching);
    EXPECT_EQ(CountLines(u"↑"_s), 0);
}

} // namespace

TEST_F(TourTest, TimerButtonAnimationAdvancesOncePerTickWhileRunning) {
    Add(u"far"_s, 90000);
    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_EQ(window.animationResets, 1);
    for (int k = 0; k < 3; ++k) {
        clock.AdvanceMs(1000);
        tour->OnTimerTick();
    }
    EXPECT_EQ(window.animationSteps, 3);
    // A tick that stops the tour (Esc) shows no further frame.
    window.stopRequested = true;
    tour->OnTimerTick();
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_EQ(window.animationSteps, 3);
}

TEST_F(TourTest, AFailedEndReReadKeepsTheTaskAndIsSpacedOutUntilItGivesUp) {
    Add(u"unreadable"_s, 1, 0);
    Add(u"far"_s, 90000);
    const QDateTime end = ctx.tasks.at(0).EndTime;
    readResult = [](int i) { return i != 0; };
    std::vector<qint64> reads; // seconds after the end
    onRefresh = [&](int i) {
        if (i == 0) reads.push_back(end.secsTo(Now()));
    };
    ASSERT_TRUE(tour->StartTour(false));
    while (ctx.tasks.at(0).State == TaskState::Watching && end.secsTo(Now()) < 3600) Step();
    // Watching for the whole half hour after the end, then given up.
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Ended);
    // With waits of 15, 30, 60, 120, 240 and then 300 s, a first read right at the end puts the
    // later ones at 15, 45, 105, 225, 465, 765 s and so on. The first beyond 1800 s comes at 1965,
    // which is why one longest wait is allowed on top.
    EXPECT_GT(end.secsTo(Now()), Tour::kEndCheckGiveUpMinutes * 60);
    EXPECT_LE(end.secsTo(Now()), Tour::kEndCheckGiveUpMinutes * 60 + 300);
    // After the end: the waits double from 15 s up to 5 minutes, never two reads closer.
    std::vector<qint64> gaps;
    // Reads before the end follow the normal schedule and have negative times, so gaps are taken
    // from the first read at or after the end.
    for (size_t k = 1; k < reads.size(); ++k)
        if (reads[k - 1] >= 0) gaps.push_back(reads[k] - reads[k - 1]);
    ASSERT_GE(gaps.size(), 6u);
    const std::vector<qint64> first(gaps.begin(), gaps.begin() + 6);
    EXPECT_EQ(first, (std::vector<qint64>{15, 30, 60, 120, 240, 300}));
    for (qint64 g : gaps) EXPECT_LE(g, 300);
    EXPECT_EQ(tour->PendingEndChecks(), 0);
    EXPECT_TRUE(yahoo.bids.empty());
}

TEST_F(TourTest, AnAuctionExtendedWhileItsPageFailedIsStillBidOn) {
    Add(u"extended"_s, 1, 5);
    Add(u"far"_s, 90000);
    // The new end is computed from this saved value: end + 300, less the bidTime of 5, puts the
    // bid moment at end + 295. One more second is allowed for the step that finds it.
    const QDateTime end = ctx.tasks.at(0).EndTime;
    // The first two reads of task 0 fail while the counter goes from 2 to 0, and the third
    // succeeds. Later reads set the same end again, since it is not added to the current one.
    int failures = 2;
    readResult = [&](int i) {
        if (i != 0) return true;
        if (failures-- > 0) return false;
        // Once the page answers again it shows the end five minutes on.
        ctx.tasks.at(0).EndTime = end.addSecs(300);
        return true;
    };
    ASSERT_TRUE(tour->StartTour(false));
    for (int s = 0; s < 400 && yahoo.bids.empty(); ++s) Step();
    ASSERT_EQ(yahoo.bids, std::vector<int>{0});
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    // The bid came at its moment before the new end.
    EXPECT_LE(Now(), end.addSecs(300 - 5 + 1));
    EXPECT_EQ(tour->PendingEndChecks(), 0);
}

TEST_F(TourTest, EndCheckDelays) {
    // The delay is 15 s doubled with each further failure: the fifth gives 15 x 16 = 240 s, the
    // sixth would give 480 and is cut to 300. The 50 shows that the cap holds for large counts.
    const std::pair<int, qint64> cases[] = {{1, 15000}, {2, 30000}, {3, 60000}, {4, 120000},
                                            {5, 240000}, {6, 300000}, {50, 300000}};
    for (const auto& [failures, ms] : cases)
        EXPECT_EQ(Tour::EndCheckDelayMs(failures), ms) << failures;
}
