// The tour's bids: each due task's handling (bid, outcome, report) on a fiber of its own, up to
// PARALLEL BIDS per site at once; the step's wait for its bids; the pre-display and the login
// ahead of the next bid; the refreshes that wait until no bid is near.
#include "tour/Tour.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "ports/WindowHost.h"
#include "sites/BidEngine.h"
#include "tasks/TaskList.h"
#include "util/Clock.h"
#include "util/Currency.h"
#include "util/Fiber.h"
#include "util/PriceRules.h"
#include "web/ScriptedBrowser.h"

#include <QCoreApplication>
#include <QSet>

#include <algorithm>
#include <limits>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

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
    const QString key = TaskKey(tasks.at(index));
    // One handling per task at a time (an engine's waits let a second call in).
    if (m_handling.contains(key) || m_closing) return;
    m_handling.insert(key);
    // A preparation serves one bid (a retry is prepared anew).
    m_preparedWith.remove(key);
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
    const QString key = TaskKey(t);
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

QString Tour::PreparedWith(const BidTask& t) {
    return CurrencyToText(t.BidPrice) + QLatin1Char('\t') + QString::number(t.Quantity) +
           (t.AllQuantity ? u"\tall\t"_s : u"\tpart\t"_s) + t.Account;
}

void Tour::PrepareNearBids() {
    if (StopWanted() || m_closing) return;
    const qint64 nowMs = Now().toMSecsSinceEpoch();
    // A due bid goes first, and one that close would only wait for the preparations.
    if (BidNear(nowMs, kPrepareQuietMs)) return;
    TaskList& tasks = *m_deps.tasks;
    const qint64 windowMs =
        std::min<qint64>(kPrepareWindowMs, qint64(std::max(0, m_deps.settings->tuningPlayTime)) * 1000);
    for (int i = 0; i < tasks.Count(); ++i) {
        const BidTask& t = tasks.at(i);
        if (!t.Enabled || t.State != TaskState::Watching || t.WatchOnly) continue;
        const qint64 toMoment = EndMs(i) - qint64(t.BidTime) * 1000 - nowMs;
        if (toMoment < kPrepareLeadMs || toMoment > windowMs) continue;
        const QString key = TaskKey(t);
        const QString with = PreparedWith(t);
        if (PreparationRunning(key) || m_handling.contains(key) ||
            m_preparedWith.value(key) == with)
            continue;
        BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(t.Site) : nullptr;
        if (!engine || !engine->CanPrepareBids()) continue;
        if (BidsInFlightFor(t.Site) >= ParallelBidsFor(t.Site)) continue;
        m_preparedWith.insert(key, with);
        const QString site = t.Site;
        const QString auctionKey = t.AuctionKey;
        auto fiber = std::make_unique<Fiber>(
            [this, site, auctionKey, engine] {
                const int at = m_deps.tasks->FindTask(site, auctionKey);
                if (at >= 0) engine->PrepareBid(at);
            },
            auctionKey);
        Fiber* f = fiber.get();
        f->SetOnFinished([this] {
            if (m_bidsWait) m_bidsWait->quit();
        });
        m_bids.push_back(RunningBid{key, site, std::move(fiber), true});
        f->Resume();
    }
}

bool Tour::PreparationRunning(const QString& key) const {
    return std::any_of(m_bids.begin(), m_bids.end(), [&](const RunningBid& b) {
        return b.preparation && b.key == key && b.fiber && !b.fiber->Finished();
    });
}

void Tour::EndPreparation(const QString& key) {
    for (RunningBid& b : m_bids) {
        if (!b.preparation || b.key != key || !b.fiber || b.fiber->Finished() ||
            b.fiber->IsRunning())
            continue;
        // Its waits throw from now on: it unwinds, prepares nothing and ends.
        m_deps.console->WriteDebugLog(u"x Preparation still running at the moment: ended - "_s +
                                      key.section(QLatin1Char('\t'), 1));
        EndFiber(*b.fiber);
    }
}

void Tour::ForgetStalePreparations() {
    if (m_preparedWith.isEmpty()) return;
    const TaskList& tasks = *m_deps.tasks;
    for (auto it = m_preparedWith.begin(); it != m_preparedWith.end();) {
        const QString& key = it.key();
        if (PreparationRunning(key) || m_handling.contains(key)) {
            ++it;
            continue;
        }
        const QString site = key.section(QLatin1Char('\t'), 0, 0);
        const QString auctionKey = key.section(QLatin1Char('\t'), 1);
        const int i = tasks.FindTask(site, auctionKey);
        const bool stands = i >= 0 && tasks.at(i).Enabled &&
                            tasks.at(i).State == TaskState::Watching && !tasks.at(i).WatchOnly &&
                            PreparedWith(tasks.at(i)) == it.value();
        if (stands) {
            ++it;
            continue;
        }
        if (BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(site) : nullptr)
            engine->ReleaseBidPage(auctionKey);
        it = m_preparedWith.erase(it);
    }
}

void Tour::RunOnTaskFiber(int index, const std::function<void()>& work) {
    RunOnFiber(m_deps.tasks->at(index).AuctionKey, work);
}

void Tour::ReleaseBidPages() {
    m_preparedWith.clear();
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
    for (;;) {
        ReapBids();
        HandOverDueBids(handed);
        PrepareNearBids();
        // (A preparation may have ended at once.)
        ReapBids();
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
        next.start(int(std::clamp<qint64>(moment ? *moment - nowMs : kTickMs, 0, kTickMs)));
        const int how = wait.exec();
        m_bidsWait = nullptr;
        if (how < 0) {
            // The event loops are ending (the program quits): the bids cannot go on.
            FinishBidsNow();
            return;
        }
    }
}

void Tour::HandOverDueBids(QSet<QString>& handed) {
    if (StopWanted() || m_closing) return;
    const TaskList& tasks = *m_deps.tasks;
    qint64 nowMs = Now().toMSecsSinceEpoch();
    for (int i = 0; i < tasks.Count() && !StopWanted(); ++i) {
        if (!BidIsDue(i, nowMs)) continue;
        const BidTask& t = tasks.at(i);
        const QString key = TaskKey(t);
        // A site whose bids are all taken waits: its task is started once one of them ends.
        if (handed.contains(key)) continue;
        // A preparation still running at the moment is slow (it began at least kPrepareLeadMs
        // before): it is ended, and the bid goes through every step itself.
        if (PreparationRunning(key)) EndPreparation(key);
        if (PreparationRunning(key) || BidsInFlightFor(t.Site) >= ParallelBidsFor(t.Site))
            continue;
        handed.insert(key);
        StartBid(i);
        nowMs = Now().toMSecsSinceEpoch();
    }
    ReapBids();
}

bool Tour::BidsWaiting(const QSet<QString>& handed, qint64 nowMs) const {
    for (const RunningBid& b : m_bids)
        if (b.fiber && !b.fiber->Finished()) return true;
    const TaskList& tasks = *m_deps.tasks;
    for (int i = 0; i < tasks.Count(); ++i)
        if (BidIsDue(i, nowMs) && !handed.contains(TaskKey(tasks.at(i)))) return true;
    return false;
}

void Tour::PreDisplayNearBid(int candidate) {
    TaskList& tasks = *m_deps.tasks;
    if (candidate < 0 || candidate >= tasks.Count() || m_preDisplayDone || m_closing) return;
    // A task already due is bid on at once: its bid opens the item page itself, and a
    // pre-display first (on Rakuten a fresh session) would only hold the bid up.
    if (BidIsDue(candidate, Now().toMSecsSinceEpoch())) return;
    BidEngine* engine = m_deps.engineFor ? m_deps.engineFor(tasks.at(candidate).Site) : nullptr;
    // A bid that is prepared opens its page (and logs its account in) in its preparation.
    if (engine && !engine->CanPrepareBids()) {
        // On the page its bid will use.
        RunOnTaskFiber(candidate, [engine, candidate] {
            QString message = PreDisplayMessage();
            int state = TaskState::Failed;
            engine->Bid(candidate, message, state, false);
        });
    }
    // The accounts of the near bids are logged in now, while no bid is near, so that a bid at
    // its moment has only the item page, the confirmation and the submission left. Near a bid
    // a login would hold that bid up: the bid logs in itself then, as it always could.
    if (candidate < tasks.Count() && !BidNear(Now().toMSecsSinceEpoch(), kLoginAheadQuietMs))
        LoginAheadForNearBids(candidate);
    m_preDisplayDone = true;
}

void Tour::RunSkippedEndReReads(QSet<QString>& handed) {
    while (!m_skippedEndReReads.isEmpty() && !StopWanted() && !m_closing) {
        // A bid that came due meanwhile goes first.
        if (BidsWaiting(handed, Now().toMSecsSinceEpoch())) RunBidsToTheEnd(handed);
        // A re-read waits several page loads (on Rakuten the spacing of web-service calls):
        // near a bid it is left for a later step's pass.
        if (BidNear(Now().toMSecsSinceEpoch(), kAfterBidQuietMs)) break;
        const QString key = m_skippedEndReReads.takeFirst();
        const int index = m_deps.tasks->FindTask(key.section(QLatin1Char('\t'), 0, 0),
                                                 key.section(QLatin1Char('\t'), 1));
        if (index >= 0) RemainingTimeOf(index, Now().toMSecsSinceEpoch());
    }
    m_skippedEndReReads.clear();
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
    const std::optional<qint64> moment = NextBidMomentMs(nowMs, true);
    return moment && *moment <= nowMs + withinMs;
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
        // In the task's own page (of its account's session): its bid finds it logged in. A
        // bid that is prepared logs its account in in its preparation.
        if (engine && !engine->CanPrepareBids())
            RunOnTaskFiber(i, [engine, i] { engine->LoginAhead(i); });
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

} // namespace qv
