#include "tour/Tour.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "ports/WindowHost.h"
#include "sites/BidEngine.h"
#include "tasks/TaskList.h"
#include "util/Clock.h"
#include "util/Fiber.h"
#include "util/OleDate.h"
#include "util/PriceRules.h"
#include "web/ScriptedBrowser.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kInfoMark = u"ｉ"_s;
constexpr int kStyle1HeightPx = 225; // 3375 twips
// As long as the longest refresh interval, so a task whose LastTour is set this far back is due
// for a refresh at once, however distant its bid moment.
constexpr int kRefreshStartBackSecs = 300;
// Ended tasks are still refreshed until their end lies more than this many minutes behind.
constexpr int kEndedRefreshMinutes = 10;

// Division rounding toward minus infinity, where C++ rounds toward zero: -1500 / 1000 gives -1,
// this gives -2. Second counts on both sides of zero thus stay evenly spaced.
qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

QString TaskKey(const BidTask& t) {
    return t.Site + QLatin1Char('\t') + t.AuctionKey;
}

QString MarginText(const QDateTime& placedAt, const QDateTime& end) {
    const qint64 ms = placedAt.msecsTo(end);
    const QString seconds = QString::number(double(std::abs(ms)) / 1000.0, 'f', 1);
    return ms >= 0 ? u"（終了 "_s + seconds + u" 秒前）"_s : u"（終了 "_s + seconds + u" 秒後）"_s;
}

// Counts changes of the whole second, not elapsed time: from 10.900 s to 11.100 s is 1, from
// 11.100 s to 11.900 s is 0.
qint64 SecondBoundaries(const QDateTime& from, const QDateTime& to) {
    return FloorDiv(to.toMSecsSinceEpoch(), 1000) - FloorDiv(from.toMSecsSinceEpoch(), 1000);
}

int RefreshIntervalSeconds(qint64 secondsToBid) {
    if (secondsToBid <= 180) return 15;
    if (secondsToBid <= 43200) return 60;
    if (secondsToBid <= 172800) return 180;
    return 300;
}

// The value is widened before the sign changes, so even the lowest qint32 can be negated without
// overflow.
QDateTime BidMoment(const QDateTime& endTime, qint32 bidTime) {
    return endTime.addSecs(-qint64(bidTime));
}

int EffectiveTourStyle(int setting) {
    return std::clamp(setting, 0, 5);
}



Tour::Tour(TourDeps deps, QObject* parent) : QObject(parent), m_deps(std::move(deps)) {
    m_lastRefresh = ZeroDate();
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &Tour::OnTimerTick);
    m_bidTimer.setSingleShot(true);
    m_bidTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_bidTimer, &QTimer::timeout, this, &Tour::OnBidTimer);
    // Bids still waiting when the event loop ends are ended while everything they use lives.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &Tour::FinishBidsNow);
}

Tour::~Tour() {
    FinishBidsNow();
}

QDateTime Tour::Now() const {
    return m_deps.clock->Now();
}

// A stop can come from two places: m_stopRequest, set by RequestStop or by StopTour during a step,
// and the window's own flag. Both must be cleared when a tour starts or stops.
bool Tour::StopWanted() const {
    return m_stopRequest || (m_deps.window && m_deps.window->StopRequested());
}

void Tour::ArmTimer() {
    m_timer.setInterval(kTickMs);
    m_timer.start();
    ArmBidTimer();
}

void Tour::DisarmTimer() {
    m_timer.stop();
    m_timer.setInterval(0);
    m_bidTimer.stop();
}

std::optional<qint64> Tour::NextBidMomentMs(qint64 nowMs, bool passedToo) const {
    std::optional<qint64> next;
    const TaskList& tasks = *m_deps.tasks;
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (!t.Enabled || !IsBidEligible(t.State)) continue;
        const qint64 endMs = EndMs(i);
        if (endMs <= nowMs) continue;
        // A moment already passed is the steps' own business: a task that is due but kept
        // waiting (a retry's interval, its group's earlier result) must not fire this timer
        // again and again.
        const qint64 momentMs = endMs - qint64(t.BidTime) * 1000;
        if (momentMs <= nowMs && !passedToo) continue;
        if (!next || momentMs < *next) next = momentMs;
    }
    return next;
}

void Tour::ArmBidTimer() {
    m_bidTimer.stop();
    const qint64 nowMs = Now().toMSecsSinceEpoch();
    const std::optional<qint64> moment = NextBidMomentMs(nowMs);
    // Only a moment before the next tick needs its own timer; a later one is armed again by
    // the steps in between.
    if (!moment || *moment - nowMs >= kTickMs) return;
    m_bidTimer.start(int(*moment - nowMs));
}

void Tour::OnBidTimer() {
    if (!m_running || m_inStep) return;
    // The bid's own step: the moment has come, the once-a-second tick is not waited for.
    StepOrStop();
}

void Tour::StepOrStop() {
    if (StopWanted()) {
        StopTour();
        return;
    }
    const bool countdownWasRunning = m_deps.host->SetDisplayRefreshRunning(false);
    TourStep();
    if (countdownWasRunning) m_deps.host->SetDisplayRefreshRunning(true);
}

bool Tour::StartTour(bool automatic) {
    // A second start on top of a running tour (or from inside a step's event loop) would
    // reset states and retry counts of tasks being bid on.
    if (m_running || m_inStep || !m_handling.isEmpty()) return false;
    TaskList& tasks = *m_deps.tasks;
    TourWindow& w = *m_deps.window;
    const Settings& s = *m_deps.settings;

    auto refuse = [&](const QString& text) {
        if (automatic) {
            w.CloseAndEndSilently();
        } else {
            m_deps.host->MessageBox(text, MsgIcon::Information, MsgButtons::Ok);
            w.SetTimerButton(false, u"TIMER"_s);
        }
        return false;
    };
    if (!tasks.HasTasks())
        return refuse(u"商品が一つも登録されていません。最低一つ登録してください。"_s);

    const QDateTime now = Now();
    int watching = 0;
    for (BidTask& t : tasks.Tasks()) {
        t.LastTour = now;
        if (t.Enabled && IsStartable(t.State)) {
            t.State = TaskState::Watching;
            ++watching;
        }
    }
    // A placed bid whose result is not read yet is watched too (tour/ResultWatch.cpp).
    m_resultWatch.clear();
    if (watching == 0 && CountAwaitingResults() == 0)
        return refuse(u"全ての入札タスクが完了していますので、巡回の必要が有りません。"_s);

    if (m_deps.mainBrowser && m_deps.makerPageUrl && m_deps.currentSite)
        m_deps.mainBrowser->NavigateFresh(m_deps.makerPageUrl(m_deps.currentSite()));

    w.SetShutdownButton(true, false, true);
    w.SetShutdownButtonPicture(u"SHUTDOWN_OFF"_s);
    w.SetTourButtonsEnabled(false);
    w.SetCompactLayout(true);

    // Remembered before the style acts: style 2 shows the console only for the tour.
    m_consoleShownBefore = w.IsConsoleShown();
    m_style = EffectiveTourStyle(s.tourStyle);
    switch (m_style) {
    case 1:
        m_savedWindowHeight = w.WindowHeight();
        m_savedWindowState = w.WindowState();
        w.SetWindowState(0);
        w.SetWindowHeight(kStyle1HeightPx);
        break;
    case 2:
        w.ShowConsole(true);
        break;
    case 3:
        w.SetWindowShaded(true);
        break;
    case 4:
        w.MinimiseWindow();
        break;
    case 5:
        if (m_deps.tray) {
            m_deps.tray->SetPicture(0);
            m_deps.tray->SetToolTip(u"Quorvin[入札タイマー作動中] "_s + QString::number(watching) +
                                    u" 個の入札タスクを監視中。"_s);
            m_deps.tray->Show();
            m_deps.tray->ShowBalloon(u"i"_s, u"Quorvin"_s,
                                     u"タスクトレイに格納して、自動入札を継続します。"_s);
        }
        w.HideWindow();
        break;
    default:
        break;
    }
    w.LayOut();

    const QDateTime due = now.addSecs(-kRefreshStartBackSecs);
    for (BidTask& t : tasks.Tasks()) {
        t.LastTour = due;
        t.RetryCount = 0;
    }
    m_deps.host->RebuildTaskGrid();
    m_deps.console->ShowStatusMessage(u"巡回を開始しました。"_s, kInfoMark, 5);
    m_deps.console->WriteConsoleLine(u"全タスクの巡回を開始します。"_s);

    m_refreshCursor = -1;
    m_lastRefresh = ZeroDate();
    m_afterBidRefresh.clear();
    m_closing = false;
    m_preDisplayDone = false;
    m_shutdownRequested = false;
    w.ResetAnimation();
    w.SetTimerButton(true, u"TIMER_ACTIVE"_s);
    m_stopRequest = false;
    w.ClearStopRequest();
    m_running = true;
    ArmTimer();
    return true;
}

void Tour::StopTour() {
    if (!m_running) return;
    if (m_inStep) {
        // The step in progress finishes its current bid and then stops the tour.
        m_stopRequest = true;
        return;
    }
    TourWindow& w = *m_deps.window;
    DisarmTimer();
    // The pages opened in advance for bids that did not come.
    ReleaseBidPages();
    w.SetTimerButton(false, u"TIMER"_s);
    for (BidTask& t : m_deps.tasks->Tasks())
        if (IsStartable(t.State)) t.State = TaskState::Stopped;
    w.SetShutdownButton(false, false, false);
    w.SetTourButtonsEnabled(true);
    w.SetCompactLayout(false);
    w.ShowConsole(m_consoleShownBefore);
    ApplyStopActions();
    m_deps.host->SetMainWindowEnabled(true);
    w.LayOut();
    m_deps.console->ShowStatusMessage(u"巡回を停止しました。"_s, kInfoMark, 5);
    m_deps.console->WriteConsoleLine(u"全タスクの巡回を停止しました。"_s);
    m_deps.host->RebuildTaskGrid();
    m_running = false;
    m_stopRequest = false;
    w.ClearStopRequest();
}

// Undoes the window changes of styles 1 and 3. A window minimised or hidden by style 4 or 5 is
// left as it is.
void Tour::ApplyStopActions() {
    TourWindow& w = *m_deps.window;
    switch (m_style) {
    case 1:
        w.SetWindowState(m_savedWindowState);
        // The height is put back only for a window that was in state 0 before the tour, the state
        // in which StartTour set the small height.
        if (m_savedWindowState == 0) w.SetWindowHeight(m_savedWindowHeight);
        w.ApplyWindowGeometry();
        break;
    case 3:
        // The window may have been unshaded during the tour, so its present state is asked first.
        if (w.IsWindowShaded()) w.SetWindowShaded(false);
        break;
    default:
        break;
    }
}

void Tour::OnTimerTick() {
    if (!m_running) {
        DisarmTimer();
        return;
    }
    if (m_inStep) return;
    StepOrStop();
    // The timer button's animation: a frame on every second tick.
    if (m_running) m_deps.window->AdvanceTimerAnimation();
}

void Tour::TourStep() {
    if (m_inStep || !m_handling.isEmpty()) return;
    TaskList& tasks = *m_deps.tasks;
    if (!tasks.HasTasks()) return;
    m_inStep = true;
    DisarmTimer();
    if (m_deps.keepAwake) m_deps.keepAwake->SystemInUse();
    m_deps.console->SetBusyLamp(false);

    // The step reads every task's end and last refresh as instants; a refresh updates its
    // task's entry. Local date-times are costly to convert, so an instant is converted again
    // only when its date-time changed since the last step.
    m_times.resize(size_t(tasks.Count()));
    for (int i = 0; i < tasks.Count(); ++i) CacheTimes(i);
    m_skippedEndReReads.clear();
    ForgetStalePreparations();

    // The first enabled watching task within TUNING PLAY TIME.
    qint64 nowMs = Now().toMSecsSinceEpoch();
    bool nearBid = false;
    const int candidate = PreDisplayCandidate(nowMs, &nearBid);
    // The tasks handed over in this step: each at most once, so that a due task the bid gate
    // keeps waiting does not hold the step.
    QSet<QString> handed;
    // Whether a bid is due or running: worked out once here and again after each hand-over,
    // not per row. While it holds, nothing slow runs before the bids.
    bool bidsFirst = BidsWaiting(handed, nowMs);
    // The pre-display and the login ahead, while no bid is due; otherwise they follow the
    // bids (a due task's own bid opens its page itself).
    if (!bidsFirst) PreDisplayNearBid(candidate);

    // The due tasks first, in list order (within each site's cap); a stop asked for meanwhile
    // starts no further bid.
    const auto handOver = [&] {
        HandOverDueBids(handed);
        nowMs = Now().toMSecsSinceEpoch();
        bidsFirst = !handed.isEmpty() || BidsWaiting(handed, nowMs);
    };
    handOver();

    // Refresh pass: at most one task per step and per second boundary, none near a bid (nor
    // while one runs).
    if (!nearBid && !bidsFirst && !StopWanted()) {
        const QDateTime now = Now();
        if (SecondBoundaries(m_lastRefresh, now) >= 1) {
            RefreshPass(now);
            handOver();
        }
    }
    // The remaining-time pass. In a step with bids the end re-read of an auction that just
    // ended follows the bids (RunSkippedEndReReads).
    for (int i = 0; i < tasks.Count() && !StopWanted(); ++i) {
        if (RemainingTimeOf(i, nowMs, !bidsFirst)) handOver();
        // A result read loads pages in the bidding browser: never while a bid is near (it
        // waits for the next step after that bid), and the next bid's page is opened anew.
        if (!nearBid && i < tasks.Count() && ResultReadDue(i, nowMs)) {
            ReadResultOf(i);
            m_preDisplayDone = false;
            handOver();
        }
    }
    // Bids take time: the step waits for the bids it started, starts the ones a site's cap held
    // back, and a task whose moment came meanwhile is bid on now, not a second later.
    RunBidsToTheEnd(handed);
    if (!StopWanted() && !m_closing) {
        // The next bid's page right after the bids, not at its own moment.
        nowMs = Now().toMSecsSinceEpoch();
        PreDisplayNearBid(PreDisplayCandidate(nowMs, nullptr));
        RunBidsToTheEnd(handed);
    }
    RunSkippedEndReReads(handed);
    RunDeferredRefreshes();

    m_inStep = false;
    if (!m_running) return;
    if (StopWanted()) {
        StopTour();
        return;
    }
    const bool anyRunning = std::any_of(tasks.Tasks().begin(), tasks.Tasks().end(),
                                        [](const BidTask& t) { return IsStillRunning(t.State); }) ||
                            CountAwaitingResults() > 0;
    if (anyRunning)
        ArmTimer();
    else
        CompleteTour();
}

int Tour::PreDisplayCandidate(qint64 nowMs, bool* nearBid) const {
    const TaskList& tasks = *m_deps.tasks;
    if (nearBid) *nearBid = false;
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (!t.Enabled || t.State != TaskState::Watching) continue;
        if (SecondsToBid(i, nowMs) > m_deps.settings->tuningPlayTime) continue;
        if (nearBid) *nearBid = true;
        return t.WatchOnly ? -1 : i;
    }
    return -1;
}

void Tour::CacheTimes(int i) {
    if (i < 0 || size_t(i) >= m_times.size() || i >= m_deps.tasks->Count()) return;
    const BidTask& t = m_deps.tasks->at(i);
    TaskTimes& c = m_times[size_t(i)];
    // Two copies of one date-time compare without a time-zone conversion; a changed one is
    // converted (an entry follows its row's values, whatever task the row now holds).
    if (!c.endRead || !(c.end == t.EndTime)) {
        c.end = t.EndTime;
        c.endMs = t.EndTime.toMSecsSinceEpoch();
        c.endRead = true;
    }
    if (!c.lastTourRead || !(c.lastTour == t.LastTour)) {
        c.lastTour = t.LastTour;
        c.lastTourMs = t.LastTour.toMSecsSinceEpoch();
        c.lastTourRead = true;
    }
}

QString Tour::RemainingTextOf(int i, qint64 endMs, qint64 nowMs) {
    if (size_t(i) >= m_times.size()) return RemainingTimeTextMs(endMs - nowMs);
    TaskTimes& c = m_times[size_t(i)];
    // The text reads the same until its next second (hour, day) boundary before the end.
    if (c.textEndMs != endMs || nowMs < c.textFromMs || nowMs >= c.textUntilMs) {
        c.text = RemainingTimeTextMs(endMs - nowMs);
        c.textEndMs = endMs;
        c.textFromMs = nowMs;
        c.textUntilMs = RemainingTimeTextStaleAtMs(endMs, endMs - nowMs);
    }
    return c.text;
}

qint64 Tour::EndMs(int i) const {
    const BidTask& t = m_deps.tasks->at(i);
    // The row's instant while its date-time is the one it was converted from (also between
    // steps: the precise timer is armed after the step).
    if (size_t(i) < m_times.size()) {
        const TaskTimes& c = m_times[size_t(i)];
        if (c.endRead && c.end == t.EndTime) return c.endMs;
    }
    return t.EndTime.toMSecsSinceEpoch();
}

// Counts in whole seconds: with the end at 12:00:00, a BidTime of 10 and the clock at 11:59:40.5,
// the result is 10 although 9.5 seconds are left.
qint64 Tour::SecondsToBid(int i, qint64 nowMs) const {
    const qint64 momentMs = EndMs(i) - qint64(m_deps.tasks->at(i).BidTime) * 1000;
    return FloorDiv(momentMs, 1000) - FloorDiv(nowMs, 1000);
}

bool Tour::RefreshOne(int i) {
    const bool awaited = AwaitsResult(i);
    const bool read = m_deps.refreshTask ? m_deps.refreshTask(i) : true;
    // A refresh that cannot find an ended item (Rakuten's search) calls it ended; a placed bid
    // keeps waiting for its result, which only the result read decides.
    if (awaited && i < m_deps.tasks->Count() && m_deps.tasks->at(i).State == TaskState::Ended)
        m_deps.tasks->at(i).State = TaskState::BidPlaced;
    CacheTimes(i);
    return read;
}

bool Tour::EndCheckWaiting(const BidTask& t, qint64 nowMs) const {
    if (m_endChecks.isEmpty()) return false;
    const auto it = m_endChecks.constFind(TaskKey(t));
    return it != m_endChecks.constEnd() && it->nextMs > nowMs;
}

qint64 Tour::EndCheckDelayMs(int failures) {
    constexpr qint64 kFirstMs = 15000, kMostMs = 300000;
    qint64 delay = kFirstMs;
    // Failures 1 to 5 give 15, 30, 60, 120 and 240 seconds; the sixth would give 480 and is cut to
    // 300. The loop stops once the limit is passed, so a large count cannot overflow.
    for (int k = 1; k < failures && delay < kMostMs; ++k) delay *= 2;
    return std::min(delay, kMostMs);
}

void Tour::RefreshPass(const QDateTime& now) {
    TaskList& tasks = *m_deps.tasks;
    const int n = tasks.Count();
    const qint64 nowMs = now.toMSecsSinceEpoch();
    const qint64 nowSec = FloorDiv(nowMs, 1000);
    for (int k = 0; k < n; ++k) {
        const int c = int(((qint64(m_refreshCursor) + k + 1) % n + n) % n);
        const BidTask& t = tasks.at(c);
        if ((t.State == TaskState::Ended || IsResultState(t.State)) &&
            TaskList::MinutesUntil(now, t.EndTime) < -kEndedRefreshMinutes)
            continue;
        // A task whose end re-read failed is read again only by that re-read, when its wait
        // is over.
        if (!m_endChecks.isEmpty() && m_endChecks.contains(TaskKey(t))) continue;
        const int interval = RefreshIntervalSeconds(SecondsToBid(c, nowMs));
        const qint64 lastTourMs = size_t(c) < m_times.size() ? m_times[size_t(c)].lastTourMs
                                                             : t.LastTour.toMSecsSinceEpoch();
        if (nowSec - FloorDiv(lastTourMs, 1000) < interval) continue;
        RefreshOne(c);
        const QDateTime after = Now();
        if (c < tasks.Count()) {
            m_deps.host->RenderTaskRow(c);
            tasks.at(c).LastTour = after;
            CacheTimes(c);
        }
        m_lastRefresh = after;
        m_refreshCursor = c;
        return;
    }
}

// Due from the bid moment up to, but not including, the end: with the end at 12:00:00 and a
// BidTime of 10, from 11:59:50.000 to 11:59:59.999. A BidTime of 0 leaves this span empty.
bool Tour::BidIsDue(int i, qint64 nowMs) const {
    const BidTask& t = m_deps.tasks->at(i);
    const qint64 endMs = EndMs(i);
    return IsBidEligible(t.State) && t.Enabled && endMs - qint64(t.BidTime) * 1000 <= nowMs &&
           endMs > nowMs;
}

void Tour::RefreshRemainingTimes(int from, int to) {
    TaskList& tasks = *m_deps.tasks;
    if (!tasks.HasTasks()) return;
    if (from == -1) {
        from = 0;
        to = tasks.Count() - 1;
    }
    from = std::max(0, from);
    for (int i = from; i <= to && i < tasks.Count(); ++i)
        RemainingTimeOf(i, Now().toMSecsSinceEpoch());
}

bool Tour::RecheckEnd(int index) {
    if (index < 0 || index >= m_deps.tasks->Count()) return false;
    return RemainingTimeOf(index, Now().toMSecsSinceEpoch());
}

void Tour::RetryDueEndChecks() {
    if (m_endChecks.isEmpty()) return;
    const qint64 nowMs = Now().toMSecsSinceEpoch();
    // Due entries are copied out first, because RemainingTimeOf inserts into and removes from
    // m_endChecks, which must not happen while it is being iterated.
    std::vector<EndCheck> due;
    for (auto it = m_endChecks.begin(); it != m_endChecks.end();) {
        const int index = m_deps.tasks->FindTask(it->site, it->auctionKey);
        if (index < 0) {
            it = m_endChecks.erase(it); // the task is gone
            continue;
        }
        if (it->nextMs <= nowMs) due.push_back(*it);
        ++it;
    }
    for (const EndCheck& c : due) {
        // Looked up again: a re-read lets events run, and the list may have changed.
        const int index = m_deps.tasks->FindTask(c.site, c.auctionKey);
        if (index >= 0) RemainingTimeOf(index, Now().toMSecsSinceEpoch());
    }
}

bool Tour::RemainingTimeOf(int i, qint64 nowMs, bool mayReRead) {
    // One at a time: a refresh waits for pages with window events running.
    if (m_remainingBusy) return false;
    TaskList& tasks = *m_deps.tasks;
    m_deps.window->SetRemainingTimeText(i, RemainingTextOf(i, EndMs(i), nowMs));
    const BidTask& t = tasks.at(i);
    // A placed bid's end is the result read's (tour/ResultWatch.cpp), not a plain "ended".
    if (EndMs(i) > nowMs || IsFinishedForRemainingPass(t.State) || AwaitsResult(i)) {
        if (!m_endChecks.isEmpty()) m_endChecks.remove(TaskKey(t));
        return false;
    }
    // The last re-read failed: the site is not asked again before its wait is over.
    if (EndCheckWaiting(t, nowMs)) return false;
    const QString key = TaskKey(t);
    if (!mayReRead) {
        // A bid is due or running: the re-read follows the bids.
        if (!m_skippedEndReReads.contains(key)) m_skippedEndReReads.push_back(key);
        return false;
    }
    const EndCheck before = m_endChecks.value(key, EndCheck{t.Site, t.AuctionKey, 0, 0});
    m_remainingBusy = true;
    HoldWindow(true);
    const bool read = RefreshOne(i);
    if (i < tasks.Count()) {
        BidTask& u = tasks.at(i);
        const qint64 after = Now().toMSecsSinceEpoch();
        const bool givenUp = after - EndMs(i) > qint64(kEndCheckGiveUpMinutes) * 60000;
        if (EndMs(i) > after) {
            // Extended: the task goes on as it was.
            m_endChecks.remove(key);
        } else if (read || givenUp) {
            m_endChecks.remove(key);
            u.State = TaskState::Ended;
            m_deps.window->SetStatePicture(i, TaskState::Ended);
        } else {
            // The item could not be read: whether the auction ended is not known. The state
            // stays (a watching task stays biddable) and the site is asked again later.
            EndCheck next = before;
            next.failures = before.failures + 1;
            next.nextMs = after + EndCheckDelayMs(next.failures);
            m_endChecks.insert(key, next);
            m_deps.console->WriteDebugLog(u"x End time could not be read again - "_s +
                                          u.AuctionKey + u" (next try in "_s +
                                          QString::number(EndCheckDelayMs(next.failures) / 1000) +
                                          u" s)"_s);
        }
        // The row shows the refreshed facts and follows the new end from here on.
        m_deps.host->RenderTaskRow(i);
        m_deps.window->SetRemainingTimeText(i, RemainingTextOf(i, EndMs(i), after));
    }
    HoldWindow(false);
    m_remainingBusy = false;
    return true;
}


// The shutdown button is read before StopTour, which resets it. The window is asked to close only
// after StopTour, when states and layout are settled and the tour no longer runs.
void Tour::CompleteTour() {
    // Only a running tour completes: a stray call must never close the window for a shutdown.
    if (!m_running || m_inStep) return;
    // Another instance may still have tasks to bid on: never power off under it, and never
    // when the count is unknown.
    m_shutdownRequested = m_deps.window->IsShutdownButtonDown() && m_deps.otherInstanceCount &&
                          m_deps.otherInstanceCount() == 0;
    if (m_shutdownRequested) m_deps.console->WriteConsoleLine(u"シャットダウンします。"_s);
    if (m_deps.tray && m_deps.tray->HasPicture()) {
        m_deps.tray->SetPicture(12);
        m_deps.tray->SetToolTip(u"Quorvin[全タスク終了]ダブルクリックで結果確認できます。"_s);
    }
    StopTour();
    if (m_shutdownRequested) m_deps.window->CloseMainWindowForShutdown();
}

} // namespace qv
