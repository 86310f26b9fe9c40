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

const QString kEnded = u"終了"_s;
const QString kInfoMark = u"ｉ"_s;
constexpr int kTimerMs = 1000;
constexpr int kStyle1HeightPx = 225; // 3375 twips
constexpr int kRefreshStartBackSecs = 300;
constexpr int kEndedRefreshMinutes = 10;
// The refresh that follows a bid waits until no bid moment lies this close ahead.
constexpr qint64 kAfterBidQuietMs = 5000;
// The account of the next bid is logged in ahead only while no bid moment lies this close.
constexpr qint64 kLoginAheadQuietMs = 10000;

QString EndCheckKey(const BidTask& t) {
    return t.Site + QLatin1Char('\t') + t.AuctionKey;
}

qint64 FloorDiv(qint64 a, qint64 b) {
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// Failure states a task may take; anything else an engine says is a general failure (a state
// such as 2 would leave the task watching and bid on again).
qint16 RecordedFailureState(int code) {
    if (code >= TaskState::Failed && code <= TaskState::FailedOutbid) return qint16(code);
    return TaskState::Failed;
}

// A log line's time of day, to the millisecond.
QString LogTime(const QDateTime& t) {
    return t.toString(u"HH:mm:ss.zzz"_s);
}

QString SignedMs(qint64 ms) {
    return (ms >= 0 ? u"+"_s : QString()) + QString::number(ms);
}

} // namespace

QString MarginText(const QDateTime& placedAt, const QDateTime& end) {
    const qint64 ms = placedAt.msecsTo(end);
    const QString seconds = QString::number(double(std::abs(ms)) / 1000.0, 'f', 1);
    return ms >= 0 ? u"（終了 "_s + seconds + u" 秒前）"_s : u"（終了 "_s + seconds + u" 秒後）"_s;
}

qint64 SecondBoundaries(const QDateTime& from, const QDateTime& to) {
    return FloorDiv(to.toMSecsSinceEpoch(), 1000) - FloorDiv(from.toMSecsSinceEpoch(), 1000);
}

int RefreshIntervalSeconds(qint64 secondsToBid) {
    if (secondsToBid <= 180) return 15;
    if (secondsToBid <= 43200) return 60;
    if (secondsToBid <= 172800) return 180;
    return 300;
}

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

bool Tour::StopWanted() const {
    return m_stopRequest || (m_deps.window && m_deps.window->StopRequested());
}

void Tour::ArmTimer() {
    m_timer.setInterval(kTimerMs);
    m_timer.start();
    ArmBidTimer();
}

void Tour::DisarmTimer() {
    m_timer.stop();
    m_timer.setInterval(0);
    m_bidTimer.stop();
}

std::optional<qint64> Tour::NextBidMomentMs(qint64 nowMs) const {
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
        if (momentMs <= nowMs) continue;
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
    if (!moment || *moment - nowMs >= kTimerMs) return;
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

void Tour::ApplyStopActions() {
    TourWindow& w = *m_deps.window;
    switch (m_style) {
    case 1:
        w.SetWindowState(m_savedWindowState);
        if (m_savedWindowState == 0) w.SetWindowHeight(m_savedWindowHeight);
        w.ApplyWindowGeometry();
        break;
    case 3:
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
    const Settings& s = *m_deps.settings;

    // The step reads every task's end and last refresh as instants once; a refresh updates
    // its task's entry (local date-times are costly to convert, and a step sees them all).
    m_endMs.resize(size_t(tasks.Count()));
    m_lastTourMs.resize(size_t(tasks.Count()));
    for (int i = 0; i < tasks.Count(); ++i) CacheTimes(i);

    // Pre-display scan: the first enabled watching task within TUNING PLAY TIME.
    qint64 nowMs = Now().toMSecsSinceEpoch();
    bool nearBid = false;
    int candidate = -1;
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (!t.Enabled || t.State != TaskState::Watching) continue;
        if (SecondsToBid(i, nowMs) > s.tuningPlayTime) continue;
        nearBid = true;
        if (!t.WatchOnly) candidate = i;
        break;
    }
    if (candidate >= 0 && !m_preDisplayDone) {
        BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(tasks.at(candidate).Site) : nullptr;
        if (engine) {
            // On the page its bid will use.
            RunOnTaskFiber(candidate, [engine, candidate] {
                QString message = PreDisplayMessage();
                int state = TaskState::Failed;
                engine->Bid(candidate, message, state, false);
            });
        }
        // The accounts of the near bids are logged in now, while no bid is near, so that a bid
        // at its moment has only the item page, the confirmation and the submission left.
        // Near a bid a login would hold that bid up: the bid logs in itself then, as it always
        // could.
        if (!BidNear(Now().toMSecsSinceEpoch(), kLoginAheadQuietMs)) LoginAheadForNearBids(candidate);
        m_preDisplayDone = true;
    }

    // Refresh pass: at most one task per step and per second boundary, none near a bid.
    if (!nearBid && !StopWanted()) {
        const QDateTime now = Now();
        if (SecondBoundaries(m_lastRefresh, now) >= 1) RefreshPass(now);
    }

    // Bid pass, in list order; a stop asked for meanwhile starts no further bid.
    nowMs = Now().toMSecsSinceEpoch();
    // The tasks handed over in this step: each at most once, so that a due task the bid gate
    // keeps waiting does not hold the step.
    QSet<QString> handed;
    const auto handOver = [&](int i) {
        const BidTask& t = tasks.at(i);
        // A site whose bids are all taken waits: its task is started once one of them ends.
        if (BidsInFlightFor(t.Site) >= ParallelBidsFor(t.Site)) return;
        handed.insert(EndCheckKey(t));
        StartBid(i);
    };
    for (int i = 0; i < tasks.Count() && !StopWanted(); ++i) {
        if (RemainingTimeOf(i, nowMs)) nowMs = Now().toMSecsSinceEpoch();
        if (i < tasks.Count() && BidIsDue(i, nowMs) && !handed.contains(EndCheckKey(tasks.at(i)))) {
            handOver(i);
            nowMs = Now().toMSecsSinceEpoch();
        }
        // A result read loads pages in the bidding browser: never while a bid is near (it
        // waits for the next step after that bid), and the next bid's page is opened anew.
        if (!nearBid && i < tasks.Count() && ResultReadDue(i, nowMs)) {
            ReadResultOf(i);
            m_preDisplayDone = false;
            nowMs = Now().toMSecsSinceEpoch();
        }
    }
    // Bids take time: the step waits for the bids it started, starts the ones a site's cap held
    // back, and a task whose moment came meanwhile is bid on now, not a second later.
    RunBidsToTheEnd(handed);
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

void Tour::CacheTimes(int i) {
    if (i < 0 || size_t(i) >= m_endMs.size() || i >= m_deps.tasks->Count()) return;
    const BidTask& t = m_deps.tasks->at(i);
    m_endMs[size_t(i)] = t.EndTime.toMSecsSinceEpoch();
    m_lastTourMs[size_t(i)] = t.LastTour.toMSecsSinceEpoch();
}

qint64 Tour::EndMs(int i) const {
    if (m_inStep && size_t(i) < m_endMs.size()) return m_endMs[size_t(i)];
    return m_deps.tasks->at(i).EndTime.toMSecsSinceEpoch();
}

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
    const auto it = m_endChecks.constFind(EndCheckKey(t));
    return it != m_endChecks.constEnd() && it->nextMs > nowMs;
}

qint64 Tour::EndCheckDelayMs(int failures) {
    constexpr qint64 kFirstMs = 15000, kMostMs = 300000;
    qint64 delay = kFirstMs;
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
        if (!m_endChecks.isEmpty() && m_endChecks.contains(EndCheckKey(t))) continue;
        const int interval = RefreshIntervalSeconds(SecondsToBid(c, nowMs));
        const qint64 lastTourMs = size_t(c) < m_lastTourMs.size()
                                      ? m_lastTourMs[size_t(c)]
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

bool Tour::RemainingTimeOf(int i, qint64 nowMs) {
    // One at a time: a refresh waits for pages with window events running.
    if (m_remainingBusy) return false;
    TaskList& tasks = *m_deps.tasks;
    const QString text = RemainingTimeTextMs(EndMs(i) - nowMs);
    m_deps.window->SetRemainingTimeText(i, text);
    const BidTask& t = tasks.at(i);
    // A placed bid's end is the result read's (tour/ResultWatch.cpp), not a plain "ended".
    if (EndMs(i) > nowMs || IsFinishedForRemainingPass(t.State) || AwaitsResult(i)) {
        if (!m_endChecks.isEmpty()) m_endChecks.remove(EndCheckKey(t));
        return false;
    }
    // The last re-read failed: the site is not asked again before its wait is over.
    if (EndCheckWaiting(t, nowMs)) return false;
    const QString key = EndCheckKey(t);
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
        m_deps.window->SetRemainingTimeText(i, RemainingTimeTextMs(EndMs(i) - after));
    }
    HoldWindow(false);
    m_remainingBusy = false;
    return true;
}

bool Tour::ScheduleRetry(BidTask& task, const QDateTime& now) const {
    const qint64 interval = std::max<qint64>(1, m_deps.settings->retryInterval);
    const qint64 left = SecondBoundaries(now.addSecs(interval), task.EndTime);
    const qint32 bidTime = qint32(std::clamp<qint64>(left, 1, std::numeric_limits<qint32>::max()));
    // The retry moment must still lie ahead: one second before the end at the latest.
    if (BidMoment(task.EndTime, bidTime) <= now) return false;
    task.BidTime = bidTime;
    if (task.RetryCount < std::numeric_limits<qint16>::max()) ++task.RetryCount;
    return true;
}

void Tour::SendMail(int index, MailOutcome outcome, const QString& reason) {
    SendResultMail(m_deps.mailTransport, *m_deps.console, *m_deps.settings,
                   m_deps.tasks->at(index), outcome, reason);
}

void Tour::HandleDueTask(int index) {
    TaskList& tasks = *m_deps.tasks;
    if (index < 0 || index >= tasks.Count()) return;
    const QString key = EndCheckKey(tasks.at(index));
    // One handling per task at a time (an engine's waits let a second call in).
    if (m_handling.contains(key) || m_closing) return;
    m_handling.insert(key);
    // The task's bid group and the monthly budget may keep it from a bid (tour/BidGate.cpp).
    if (!PassBidGate(index)) {
        m_handling.remove(key);
        return;
    }
    const Settings& s = *m_deps.settings;
    Console& console = *m_deps.console;

    HoldWindow(true);
    m_deps.window->SetStatePicture(index, TaskState::Processing);
    const BidTask before = tasks.at(index);
    BidEngine* engine = nullptr;
    const auto done = [&] {
        if (engine) engine->ReleaseBidPage(before.AuctionKey);
        HoldWindow(false);
        m_handling.remove(key);
    };
    const QString startLine =
        before.Title + u" に、"_s + CurrencyToText(before.BidPrice) + u" 円で入札します。"_s;
    console.WriteConsoleLine(startLine);
    m_consoleLineBy = key;
    // Bids running at once: when another bid wrote its lines since, the task's line comes
    // again, so that each outcome line follows the line of its own task.
    const auto ownLineFirst = [&] {
        if (m_consoleLineBy != key) console.WriteConsoleLine(startLine);
        m_consoleLineBy = key;
    };

    int result = kBidFailed;
    int stateCode = TaskState::Failed;
    QString reason;
    QDateTime sentAt; // when the submission went out; the engine's return without one
    if (!before.WatchOnly) {
        console.BeginBenchmark(before.Site, u"BID"_s, before.Url[0], key);
        m_preDisplayDone = false;
        engine = m_deps.engineFor ? m_deps.engineFor(before.Site) : nullptr;
        const QDateTime planned = BidMoment(before.EndTime, before.BidTime);
        console.WriteDebugLog(u"o Bid planned at "_s + LogTime(planned) + u" (end "_s +
                              LogTime(before.EndTime) + u"), started "_s +
                              SignedMs(planned.msecsTo(Now())) + u" ms after it - "_s +
                              before.AuctionKey);
        if (engine) {
            engine->ClearSubmission();
            result = engine->Bid(index, reason, stateCode, false);
            sentAt = engine->SubmissionSentAt();
            if (sentAt.isValid())
                console.WriteDebugLog(u"o Submission sent at "_s + LogTime(sentAt) + u", "_s +
                                      SignedMs(planned.msecsTo(sentAt)) +
                                      u" ms after the planned moment, "_s +
                                      QString::number(sentAt.msecsTo(before.EndTime)) +
                                      u" ms before the end - "_s + before.AuctionKey);
            else
                console.WriteDebugLog(u"x No submission sent - "_s + before.AuctionKey);
            // The engine let window events run (and other bids go on): the task is looked up
            // again by its key.
            index = tasks.FindTask(before.Site, before.AuctionKey);
            // An uncertain bid may have been taken all the same (a lost answer): the item page
            // tells, and a bid it shows is never submitted again.
            if (result == kBidUncertain && index >= 0 && !m_closing &&
                engine->ConfirmOnItemPage(index)) {
                result = kBidPlaced;
                reason.clear();
            }
        } else {
            reason = u"このサイトには入札できません。"_s;
        }
    }

    // The program is quitting under the bid: what it did is not known, and nothing of it is
    // recorded or reported.
    if (m_closing) {
        console.WriteDebugLog(u"x Bid ended unfinished (the program is quitting) - "_s +
                              before.AuctionKey);
        done();
        return;
    }
    if (before.Alarm && m_deps.sound) m_deps.sound->PlayAlarm(s.sound);

    // The engine let window events run: the task is looked up again by its key.
    index = tasks.FindTask(before.Site, before.AuctionKey);
    if (index < 0) {
        done();
        return;
    }
    BidTask& task = tasks.at(index);
    const QDateTime now = Now();
    ownLineFirst();
    if (result == kBidPlaced) {
        console.EndBenchmark(key);
        task.State = TaskState::BidPlaced;
        if (task.Mail) SendMail(index, MailOutcome::Success, QString());
        console.WriteConsoleLine((task.Mail ? u"↑成功！(＋メール送信)"_s : u"↑成功！"_s) +
                                 MarginText(sentAt.isValid() ? sentAt : now, before.EndTime));
    } else {
        const int retryCap = std::min<int>(s.retryTimes, std::numeric_limits<qint16>::max());
        // Only an uncertain failure is retried, never after the auction's end (by the clock
        // or by the site's word).
        bool final = task.WatchOnly || task.RetryCount >= retryCap || s.retry == 0 ||
                     result != kBidUncertain || task.EndTime <= now ||
                     stateCode == kStateAuctionEnded;
        if (m_deps.biddingBrowser && m_deps.makerPageUrl)
            m_deps.biddingBrowser->NavigatePlain(m_deps.makerPageUrl(task.Site));
        if (!final && !ScheduleRetry(task, now)) final = true;
        if (final) {
            task.State = RecordedFailureState(stateCode);
            if (task.WatchOnly) {
                if (task.Mail) SendMail(index, MailOutcome::WatchEnded, QString());
                console.WriteConsoleLine(task.Title + u" のウォッチを終了しました。"_s);
            } else {
                if (task.Mail) SendMail(index, MailOutcome::Failure, reason);
                console.WriteConsoleLine(
                    u"↑失敗："_s + reason +
                    u"→ ツールバーの？ボタンのプルダウンメニューの\"入札失敗時の対処方法\"をご覧下さい。"_s);
            }
        } else {
            console.WriteConsoleLine(u"↑失敗："_s + reason + u"→ 一定時間後にリトライ("_s +
                                     QString::number(task.RetryCount) + u"回目)します。"_s);
        }
        // A watch that ended is no failed attempt.
        if (s.failureSound == 1 && !before.WatchOnly && m_deps.sound)
            m_deps.sound->PlayErrorSound(s.soundError);
    }

    UpdateTrayAfterBid(index);
    // Inside a step the task is refreshed once no bid is near (RunDeferredRefreshes): a
    // refresh between due bids would delay the next one by its page loads and, on Rakuten, by
    // the spacing of web-service calls.
    if (m_inStep) {
        if (!m_afterBidRefresh.contains(key)) m_afterBidRefresh.push_back(key);
    } else {
        RefreshOne(index);
    }
    if (index < tasks.Count()) m_deps.host->RenderTaskRow(index);
    done();
}

void Tour::HoldWindow(bool hold) {
    if (hold) {
        if (m_windowHolds++ == 0) m_deps.host->SetMainWindowEnabled(false);
    } else if (m_windowHolds > 0 && --m_windowHolds == 0) {
        m_deps.host->SetMainWindowEnabled(true);
    }
}

int Tour::ParallelBidsFor(const QString& site) const {
    BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(site) : nullptr;
    const int cap = std::max(1, m_deps.settings->parallelBids);
    return engine ? std::min(cap, std::max(1, engine->MaxParallelBids())) : 1;
}

int Tour::BidsInFlightFor(const QString& site) const {
    return int(std::count_if(m_bids.begin(), m_bids.end(), [&](const RunningBid& b) {
        return b.site == site && b.fiber && !b.fiber->Finished();
    }));
}

void Tour::StartBid(int index) {
    const BidTask& t = m_deps.tasks->at(index);
    const QString key = EndCheckKey(t);
    const QString site = t.Site;
    const QString auctionKey = t.AuctionKey;
    auto fiber = std::make_unique<Fiber>(
        [this, site, auctionKey] {
            // Looked up when the fiber runs: its own start comes at once, but by key all the same.
            const int i = m_deps.tasks->FindTask(site, auctionKey);
            if (i >= 0) HandleDueTask(i);
        },
        auctionKey);
    Fiber* f = fiber.get();
    f->SetOnFinished([this] {
        if (m_bidsWait) m_bidsWait->quit();
    });
    m_bids.push_back(RunningBid{key, site, std::move(fiber)});
    f->Resume();
}

void Tour::RunOnTaskFiber(int index, const std::function<void()>& work) {
    Fiber fiber(work, m_deps.tasks->at(index).AuctionKey);
    EventWait wait;
    fiber.SetOnFinished([&wait] { wait.quit(); });
    fiber.Resume();
    while (!fiber.Finished()) {
        if (wait.exec() < 0) break; // the program quits: the fiber is ended with its object
    }
}

void Tour::ReleaseBidPages() {
    if (!m_deps.engineFor) return;
    for (const BidTask& t : m_deps.tasks->Tasks())
        if (BidEngine* engine = m_deps.engineFor(t.Site)) engine->ReleaseBidPage(t.AuctionKey);
}

void Tour::ReapBids() {
    m_bids.erase(std::remove_if(m_bids.begin(), m_bids.end(),
                                [](const RunningBid& b) { return !b.fiber || b.fiber->Finished(); }),
                 m_bids.end());
}

void Tour::RunBidsToTheEnd(QSet<QString>& handed) {
    TaskList& tasks = *m_deps.tasks;
    for (;;) {
        ReapBids();
        if (!StopWanted() && !m_closing) {
            qint64 nowMs = Now().toMSecsSinceEpoch();
            for (int i = 0; i < tasks.Count() && !StopWanted(); ++i) {
                if (!BidIsDue(i, nowMs)) continue;
                const BidTask& t = tasks.at(i);
                const QString key = EndCheckKey(t);
                if (handed.contains(key) || BidsInFlightFor(t.Site) >= ParallelBidsFor(t.Site))
                    continue;
                handed.insert(key);
                StartBid(i);
                nowMs = Now().toMSecsSinceEpoch();
            }
            ReapBids();
        }
        if (m_bids.empty()) return;
        // Until a bid ends, or the next bid moment comes (a task due then starts at once).
        EventWait wait;
        m_bidsWait = &wait;
        QTimer next;
        next.setSingleShot(true);
        next.setTimerType(Qt::PreciseTimer);
        connect(&next, &QTimer::timeout, &wait, &EventWait::quit);
        const qint64 nowMs = Now().toMSecsSinceEpoch();
        const std::optional<qint64> moment = NextBidMomentMs(nowMs);
        next.start(int(std::clamp<qint64>(moment ? *moment - nowMs : kTimerMs, 0, kTimerMs)));
        const int how = wait.exec();
        m_bidsWait = nullptr;
        if (how < 0) {
            // The event loops are ending (the program quits): the bids cannot go on.
            FinishBidsNow();
            return;
        }
    }
}

void Tour::FinishBidsNow() {
    if (m_bids.empty()) return;
    m_closing = true;
    for (RunningBid& b : m_bids) {
        if (!b.fiber || b.fiber->IsRunning()) continue;
        b.fiber->Cancel();
        for (int i = 0; i < 1000 && !b.fiber->Finished(); ++i) b.fiber->Resume();
    }
    ReapBids();
    // No bid starts again before the next tour.
}

bool Tour::BidNear(qint64 nowMs, qint64 withinMs) const {
    const TaskList& tasks = *m_deps.tasks;
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (!t.Enabled || !IsBidEligible(t.State)) continue;
        const qint64 endMs = EndMs(i);
        if (endMs <= nowMs) continue;
        if (endMs - qint64(t.BidTime) * 1000 <= nowMs + withinMs) return true;
    }
    return false;
}

void Tour::LoginAheadForNearBids(int candidate) {
    TaskList& tasks = *m_deps.tasks;
    const qint64 nowMs = Now().toMSecsSinceEpoch();
    // The candidate's account first (its page is the one pre-displayed), then each other
    // account once, by its first near task.
    std::vector<int> order{candidate};
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (i == candidate || !t.Enabled || t.State != TaskState::Watching || t.WatchOnly) continue;
        if (SecondsToBid(i, nowMs) > m_deps.settings->tuningPlayTime) continue;
        order.push_back(i);
    }
    QStringList done;
    for (const int i : order) {
        if (i >= tasks.Count() || StopWanted()) return;
        const QString key = tasks.at(i).Site + QLatin1Char('\t') + tasks.at(i).Account;
        if (done.contains(key)) continue;
        done << key;
        BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(tasks.at(i).Site) : nullptr;
        // In the task's own page (of its account's session): its bid finds it logged in.
        if (engine) RunOnTaskFiber(i, [engine, i] { engine->LoginAhead(i); });
    }
}

void Tour::RunDeferredRefreshes() {
    while (!m_afterBidRefresh.isEmpty() && !StopWanted()) {
        if (BidNear(Now().toMSecsSinceEpoch(), kAfterBidQuietMs)) return;
        const QString key = m_afterBidRefresh.takeFirst();
        const int index =
            m_deps.tasks->FindTask(key.section(QLatin1Char('\t'), 0, 0), key.section(QLatin1Char('\t'), 1));
        if (index < 0) continue; // the task is gone
        RefreshOne(index);
        if (index < m_deps.tasks->Count()) m_deps.host->RenderTaskRow(index);
    }
}

void Tour::UpdateTrayAfterBid(int index) {
    TourTray* tray = m_deps.tray;
    TaskList& tasks = *m_deps.tasks;
    if (!tray || !tray->HasPicture() || index < 0 || index >= tasks.Count()) return;
    const bool placed = tasks.at(index).State == TaskState::BidPlaced;
    tray->SetPicture(placed ? 8 : 10);
    const int left = tasks.CountWatching();
    tray->SetToolTip(u"Quorvin[タスク."_s + QString::number(index) +
                     (placed ? u" の入札成功]"_s : u" の入札失敗]"_s) + u"\r\n"_s +
                     (left > 0 ? u"残り、"_s + QString::number(left) + u" 個。"_s
                               : u"全ての入札タスクが終了しています。"_s));
}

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
