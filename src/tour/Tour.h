#pragma once
// The tour ("巡回"): the once-a-second pass over the task list while the timer button is down.
// It keeps the tasks' item facts fresh (one task per step, more often as a bid moment comes
// near), opens the page of the next bid in advance, hands every due task to the outcome
// handling (bid, retry, final failure, sound, mail, tray), and ends by itself when no task is
// left to watch, optionally asking the window to close and shut the system down.
//
// The timer that drives the tour belongs to the Tour object. A step disables it and re-arms
// it 1000 ms after the step ended, so steps never overlap; the bid engines and refreshes let
// window events run while they wait, so every entry point is also guarded against re-entry.
#include "report/MailMessage.h"
#include "sites/AuctionResultPage.h"
#include "tasks/TaskResult.h"
#include "tour/ResultMail.h"
#include "tour/TourWindow.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace qv {

class BidEngine;
class Clock;
class Console;
class EventWait;
class Fiber;
class ScriptedBrowser;
class TaskList;
class WindowHost;
struct Settings;

// Refreshes one task's item facts; true when the item could be read. A callable that returns
// nothing counts every refresh as read.
class TaskRefresh {
public:
    TaskRefresh() = default;
    template <typename F, typename = std::enable_if_t<!std::is_same_v<std::decay_t<F>, TaskRefresh> &&
                                                      std::is_invocable_v<F&, int>>>
    TaskRefresh(F f) {
        if constexpr (std::is_void_v<std::invoke_result_t<F&, int>>)
            m_fn = [f = std::move(f)](int index) mutable {
                f(index);
                return true;
            };
        else
            m_fn = [f = std::move(f)](int index) mutable { return bool(f(index)); };
    }
    explicit operator bool() const { return bool(m_fn); }
    bool operator()(int index) const { return m_fn(index); }

private:
    std::function<bool(int)> m_fn;
};

// Everything the tour works with. MakeTourDeps fills it from the program's context; tests
// fill it directly. Pointers may be null where noted.
struct TourDeps {
    TaskList* tasks = nullptr;
    Console* console = nullptr;
    WindowHost* host = nullptr;
    TourWindow* window = nullptr;
    TourTray* tray = nullptr;
    TourSound* sound = nullptr;
    KeepAwake* keepAwake = nullptr; // null: nothing is told
    const Clock* clock = nullptr;
    const Settings* settings = nullptr; // read live: the options dialog's changes apply at once
    // The bid engine of a site ("YAHOO", "RAKUTEN"); null for any other.
    std::function<BidEngine*(const QString& site)> engineFor;
    // Refreshes one task's item facts (with its status line). Errors are the refresh's own;
    // it tells whether the item could be read.
    TaskRefresh refreshTask;
    // The maker page of a site row (shown after a failed bid and at tour start).
    std::function<QString(const QString& site)> makerPageUrl;
    // The site the main window works with ("YAHOO" or "RAKUTEN").
    std::function<QString()> currentSite;
    ScriptedBrowser* mainBrowser = nullptr;    // null: no navigation at start
    ScriptedBrowser* biddingBrowser = nullptr; // null: no navigation after a failure
    MailTransport* mailTransport = nullptr;    // null: a result mail gives "MAIL ERROR : "
    // How many other instances of the program run; absent means unknown, and an unknown count
    // never allows a shutdown.
    std::function<int()> otherInstanceCount;
    // Reads the item page of an auction the program bid on (a task in state 4) with the task's
    // account logged in, once its end has passed (tour/ResultWatch.cpp). Unset: no result is
    // read, and such a task ends as state 1 like any other.
    std::function<AuctionResultPage(int index)> readResult;
};

// A task's site and auction key, as one text (tasks are looked up by it after a wait).
QString TaskKey(const BidTask& task);
// Whole second (minute) boundaries from `from` to `to`, negative when `to` is earlier.
qint64 SecondBoundaries(const QDateTime& from, const QDateTime& to);
// The refresh interval for a task whose bid moment is this many seconds away: 15 (180 or
// less, also negative), 60 (to 43200), 180 (to 172800), 300 beyond.
int RefreshIntervalSeconds(qint64 secondsToBid);
// A task's bid moment: EndTime less BidTime seconds.
QDateTime BidMoment(const QDateTime& endTime, qint32 bidTime);
// What the console adds after "↑成功！": the seconds before the end (after it, when the clock
// says so) at which the bid was placed, to a tenth: "（終了 4.8 秒前）".
QString MarginText(const QDateTime& placedAt, const QDateTime& end);
// TOUR STYLE as the tour applies it: 0 to 5, values outside clamped.
int EffectiveTourStyle(int setting);

class Tour : public QObject {
    Q_OBJECT
public:
    explicit Tour(TourDeps deps, QObject* parent = nullptr);
    ~Tour() override;

    // The timer button's down action, "/auto" (automatic) and the reminder's start. Returns
    // true when the tour runs afterwards; false when there was nothing to watch, or when a
    // tour is already running or a step is in progress (never a second start on top).
    bool StartTour(bool automatic);
    // The timer button's up action and the end of the tour. Asked for during a step, the stop
    // waits for the step to end (a bid in progress is finished, no further task is started).
    void StopTour();
    // One step; run by the tour's timer on every tick. A step asked for while one runs (from
    // an engine's or a refresh's event loop) does nothing.
    void TourStep();
    // The Esc key: the tour stops at its next tick instead of running a step.
    void RequestStop() { m_stopRequest = true; }

    // A due task: bid (or end the watch), record the outcome, report it, refresh the task.
    // Inside a step each due task's handling runs on a fiber of its own, so that bids of
    // different tasks go on at once (up to PARALLEL BIDS per site); called outside a step it
    // runs at once to its end.
    void HandleDueTask(int index);
    // Bids in progress (started by a step, not ended yet).
    int BidsInFlight() const { return int(m_bids.size()); }
    // Ends every bid in progress at once (the program is quitting): each bid's waits end, its
    // code unwinds, and nothing of it is recorded or reported.
    void FinishBidsNow();
    // Tray icon and tip after an outcome, while the tray icon has a picture.
    void UpdateTrayAfterBid(int index);
    // The end of the tour when no task is left in state 2 or 3.
    void CompleteTour();
    // Remaining time of the tasks from..to (-1, -1: every task): writes the text, and an
    // auction that ended (state neither 1 nor 5) is refreshed and, when it has still ended,
    // becomes state 1. A refresh that could not read the item leaves the state alone and is
    // tried again later (EndCheckDelayMs), so that an extended auction is still bid on; once
    // the end lies more than kEndCheckGiveUpMinutes behind, a failed read counts as ended.
    void RefreshRemainingTimes(int from = -1, int to = -1);
    // The same for one task whose remaining time just turned to "終了" (the main window's
    // one-second pass). True when a refresh ran.
    bool RecheckEnd(int index);
    // Runs the re-reads whose wait after a failed read is over (outside the tour; a running
    // tour's bid pass looks at every task anyway).
    void RetryDueEndChecks();
    // Tasks whose end re-read failed and waits for its next try.
    int PendingEndChecks() const { return int(m_endChecks.size()); }
    // The wait before the next re-read after `failures` failed ones: 15 s, doubled each time,
    // at most 5 minutes.
    static qint64 EndCheckDelayMs(int failures);
    static constexpr int kEndCheckGiveUpMinutes = 30;

    // Results (tour/ResultWatch.cpp). A task whose bid was placed (state 4, enabled) waits for
    // its result while results are read: the tour goes on until every such task has its result
    // (11 won, 12 lost) or, when nothing could be read for kResultGiveUpMinutes after the end,
    // 13 (not known).
    bool AwaitsResult(int index) const;
    int CountAwaitingResults() const;
    // The wait before the next result read after `reads` reads that told nothing: 15 s,
    // doubled each time, at most 5 minutes.
    static qint64 ResultReadDelayMs(int reads);
    static constexpr int kResultGiveUpMinutes = 30;
    // The first read comes this long after the end the program estimates: the estimate is never
    // later than the site's end but up to a second earlier (the remaining-time answer is cut to
    // whole seconds), and a page read before the site's end tells nothing and waits 15 s more.
    static constexpr qint64 kResultReadAfterEndMs = 2000;

    // The tick of the tour's timer: stops on a stop request, otherwise runs a step with the
    // display refresh paused.
    void OnTimerTick();

    bool IsRunning() const { return m_running; }
    bool InStep() const { return m_inStep; }
    bool TimerActive() const { return m_timer.isActive(); }
    int TimerInterval() const { return m_timer.interval(); }
    // The delay the precise timer of the next bid moment was armed with; -1 when it is not
    // armed.
    int BidTimerDelay() const { return m_bidTimer.isActive() ? m_bidTimer.interval() : -1; }
    int RefreshCursor() const { return m_refreshCursor; }
    bool PreDisplayDone() const { return m_preDisplayDone; }
    bool ShutdownRequested() const { return m_shutdownRequested; }
    // The TOUR STYLE the running tour started with.
    int StartedStyle() const { return m_style; }
    const TourDeps& Deps() const { return m_deps; }

private:
    QDateTime Now() const;
    bool StopWanted() const;
    void ApplyStopActions();
    void ArmTimer();
    void DisarmTimer();
    // The precise timer of the next bid moment when it comes before the next tick.
    void ArmBidTimer();
    void OnBidTimer();
    // Ends the tour when a stop was asked for, otherwise runs a step with the count-down paused.
    void StepOrStop();
    // The earliest moment (ms since the epoch, still ahead of now) at which an enabled task in a
    // biddable state becomes due; none when no such task's auction is still running. With
    // passedToo a moment already passed (of an auction still running) counts too.
    std::optional<qint64> NextBidMomentMs(qint64 nowMs, bool passedToo = false) const;
    // True when a task is due now or its bid moment lies at most withinMs ahead.
    bool BidNear(qint64 nowMs, qint64 withinMs) const;
    // Logs in ahead the account of the pre-display candidate and of every other account with a
    // bid within TUNING PLAY TIME (each once, by its first such task).
    void LoginAheadForNearBids(int candidate);
    // The refreshes of tasks just bid on, as long as no bid is near.
    void RunDeferredRefreshes();
    // How many bids of the site may run at once: PARALLEL BIDS (at least 1), and one when the
    // site's engine cannot give each bid a page of its own.
    int ParallelBidsFor(const QString& site) const;
    int BidsInFlightFor(const QString& site) const;
    // The first enabled watching task whose bid moment lies within TUNING PLAY TIME, when it
    // bids (not watch-only); -1 otherwise. nearBid (when given) tells whether there is such a
    // task at all.
    int PreDisplayCandidate(qint64 nowMs, bool* nearBid) const;
    // Opens the candidate's item page on the page its bid will use and logs in ahead the
    // accounts of the near bids, once until the next bid starts; nothing for a candidate that
    // is due already (its bid opens the page itself).
    void PreDisplayNearBid(int candidate);
    // Starts the preparation of every bid that is near (its moment within the preparation
    // window and at least kPrepareLeadMs ahead) and not prepared for its task's values yet, on
    // the bid's own page, within each site's cap; none while a bid is due or kPrepareQuietMs
    // close. Only for engines that prepare. The preparations run with the bids; a task due
    // while its own preparation still runs ends it and bids at once (every step).
    void PrepareNearBids();
    // Whether the task's preparation is running, and ending it (its waits throw, so it unwinds
    // at once).
    bool PreparationRunning(const QString& key) const;
    void EndPreparation(const QString& key);
    // Forgets the preparations of tasks that are gone or no longer to be bid on as prepared
    // (their pages are let go).
    void ForgetStalePreparations();
    // What a task's bid is prepared with: its price, quantity, account.
    static QString PreparedWith(const BidTask& task);
    // Starts every due task not handed over yet, in list order, within each site's cap.
    void HandOverDueBids(QSet<QString>& handed);
    // True while a bid runs or a due task waits to be handed over.
    bool BidsWaiting(const QSet<QString>& handed, qint64 nowMs) const;
    // The end re-reads the step's pass left for after the bids; one that cannot run before a
    // bid near by is left for a later step's pass.
    void RunSkippedEndReReads(QSet<QString>& handed);
    // Starts the due task's handling on a fiber of its own; it runs until its first wait.
    void StartBid(int index);
    // Starts the due tasks not handed over yet (list order, within each site's cap) until no
    // bid is in progress; a stop asked for starts none.
    void RunBidsToTheEnd(QSet<QString>& handed);
    // Runs work on a fiber named by the task (so that the engine uses the task's own page) and
    // waits for it to end.
    void RunOnTaskFiber(int index, const std::function<void()>& work);
    // Lets go of every task's bid page.
    void ReleaseBidPages();
    // Deletes the fibers of the bids that have ended.
    void ReapBids();
    // The main window is disabled while any bid or end re-read runs.
    void HoldWindow(bool hold);
    void RefreshPass(const QDateTime& now);
    bool BidIsDue(int index, qint64 nowMs) const;
    // The remaining time of one task; an ended auction is refreshed and, when it has still
    // ended, recorded as ended. True when a refresh ran. Without mayReRead the refresh is left
    // for later (RunSkippedEndReReads).
    bool RemainingTimeOf(int index, qint64 nowMs, bool mayReRead = true);
    // The remaining-time text of a task ending at endMs, kept per row until the text would read
    // differently.
    QString RemainingTextOf(int index, qint64 endMs, qint64 nowMs);
    // Refreshes one task and takes its new end into the step's cache; false when the item
    // could not be read.
    bool RefreshOne(int index);
    // True while the task's last end re-read failed and its next try is not due.
    bool EndCheckWaiting(const BidTask& task, qint64 nowMs) const;
    void CacheTimes(int index);
    qint64 EndMs(int index) const;
    qint64 SecondsToBid(int index, qint64 nowMs) const;
    void SendMail(int index, MailOutcome outcome, const QString& reason);
    // Result reading (tour/ResultWatch.cpp).
    bool ResultReadDue(int index, qint64 nowMs) const;
    void ReadResultOf(int index);
    void RecordResult(int index, AuctionResult result, std::optional<qint64> finalPriceYen,
                      bool otherBidderWon);
    // Bid groups and the budget (tour/BidGate.cpp): false when the due task is not bid on now
    // (held, failed for the budget, or waiting for an earlier group bid's result).
    bool PassBidGate(int index);
    // Puts the rest of a group on hold once it has its wanted wins.
    void HoldReachedGroup(const QString& group);
    // Moves the bid of a failed task RETRY INTERVAL seconds on (at most to one second before
    // the end). False when no retry can happen before the end.
    bool ScheduleRetry(BidTask& task, const QDateTime& now) const;

    TourDeps m_deps;
    QTimer m_timer;
    QTimer m_bidTimer; // single shot, precise: the next bid moment
    // Tasks bid on in this tour whose refresh waits until no bid is near (site, tab, key).
    QStringList m_afterBidRefresh;
    bool m_running = false;
    bool m_inStep = false;
    bool m_remainingBusy = false;
    bool m_stopRequest = false;
    // The tasks (site, tab, key) whose outcome is being handled.
    QSet<QString> m_handling;
    struct RunningBid {
        QString key;
        QString site;
        std::unique_ptr<Fiber> fiber;
        bool preparation = false; // a bid's preparation, not a bid
    };
    std::vector<RunningBid> m_bids;
    // Tasks (site, tab, key) whose bid was prepared or tried to be, with what (PreparedWith).
    QHash<QString, QString> m_preparedWith;
    EventWait* m_bidsWait = nullptr; // the step's wait for its bids
    // The bids in progress were ended (the program quits): nothing of them is recorded, and no
    // bid starts before the next tour.
    bool m_closing = false;
    int m_windowHolds = 0;
    QString m_consoleLineBy; // the task (site, tab, key) whose bid wrote the last bid line
    int m_refreshCursor = -1;
    QDateTime m_lastRefresh;
    bool m_preDisplayDone = false;
    bool m_shutdownRequested = false;
    bool m_consoleShownBefore = false;
    int m_style = 0;
    int m_savedWindowState = 0;
    int m_savedWindowHeight = 0;
    // Per task row: the instants (ms since the epoch) of its EndTime and LastTour, with the
    // date-times they were converted from (converted again only when those change), and its
    // remaining-time text with the clock readings it holds for.
    struct TaskTimes {
        QDateTime end, lastTour;
        qint64 endMs = 0, lastTourMs = 0;
        bool endRead = false, lastTourRead = false;
        QString text;
        qint64 textEndMs = 0, textFromMs = 0, textUntilMs = 0;
    };
    std::vector<TaskTimes> m_times;
    // End re-reads the step's pass left until after the bids (site, tab, key).
    QStringList m_skippedEndReReads;
    static constexpr int kTickMs = 1000;
    // The refresh that follows a bid, and an end re-read left for after the bids, wait until no
    // bid moment lies this close ahead.
    static constexpr qint64 kAfterBidQuietMs = 5000;
    // The account of the next bid is logged in ahead only while no bid moment lies this close.
    static constexpr qint64 kLoginAheadQuietMs = 10000;
    // A bid is prepared from this long before its moment (at most TUNING PLAY TIME) ...
    static constexpr qint64 kPrepareWindowMs = 60000;
    // ... and no later than this before it (a preparation takes a few page loads).
    static constexpr qint64 kPrepareLeadMs = 3000;
    // No preparation starts while a bid is due or its moment this close.
    static constexpr qint64 kPrepareQuietMs = 500;
    // Failed end re-reads by site and auction key: when to try again, how many failed.
    struct EndCheck {
        QString site, auctionKey;
        qint64 nextMs = 0;
        int failures = 0;
    };
    QHash<QString, EndCheck> m_endChecks;
    // Result reads that told nothing yet, by site and auction key: when the first read was,
    // when to read again, how many reads there were.
    struct ResultWatch {
        qint64 firstMs = 0;
        qint64 nextMs = 0;
        int reads = 0;
    };
    QHash<QString, ResultWatch> m_resultWatch;
    // Due tasks waiting for a group result whose wait was announced, by site and auction key.
    QHash<QString, bool> m_gateWaits;
};

} // namespace qv
