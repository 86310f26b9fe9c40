// The tour's result reads: after the end of an auction the program bid on, the item page is
// read again with the task's account logged in, 2 s after the end and then at growing intervals
// while the page still shows the auction running (or cannot be read), for up to 30 minutes
// after the first read; then the result is recorded and reported (console, tray balloon,
// alarm, mail).
#include "tour/Tour.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "ports/WindowHost.h"
#include "sites/BidEngine.h"
#include "tasks/Accounts.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskList.h"
#include "tour/BidGate.h"
#include "tour/ResultReport.h"
#include "util/Clock.h"
#include "util/SiteIds.h"
#include "web/PageFetcher.h"
#include "web/ScriptedBrowser.h"

#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {
QString WatchKey(const BidTask& t) { return t.Site + QLatin1Char('\t') + t.AuctionKey; }
} // namespace


bool Tour::AwaitsResult(int index) const {
    if (!m_deps.readResult || index < 0 || index >= m_deps.tasks->Count()) return false;
    const BidTask& t = m_deps.tasks->at(index);
    return t.Enabled && t.State == TaskState::BidPlaced && !t.WatchOnly;
}

int Tour::CountAwaitingResults() const {
    if (!m_deps.readResult) return 0;
    int n = 0;
    for (int i = 0; i < m_deps.tasks->Count(); ++i)
        if (AwaitsResult(i)) ++n;
    return n;
}

qint64 Tour::ResultReadDelayMs(int reads) {
    constexpr qint64 kFirstMs = 15000, kMostMs = 300000;
    qint64 delay = kFirstMs;
    for (int k = 1; k < reads && delay < kMostMs; ++k) delay *= 2;
    return std::min(delay, kMostMs);
}

bool Tour::ResultReadDue(int index, qint64 nowMs) const {
    if (!AwaitsResult(index) || EndMs(index) + kResultReadAfterEndMs > nowMs) return false;
    const auto it = m_resultWatch.constFind(WatchKey(m_deps.tasks->at(index)));
    return it == m_resultWatch.constEnd() || it->nextMs <= nowMs;
}

void Tour::ReadResultOf(int index) {
    TaskList& tasks = *m_deps.tasks;
    const BidTask before = tasks.at(index);
    const QString key = WatchKey(before);
    ResultWatch watch = m_resultWatch.value(key, ResultWatch{Now().toMSecsSinceEpoch(), 0, 0});

    m_deps.host->SetMainWindowEnabled(false);
    const AuctionResultPage page = m_deps.readResult(index);
    m_deps.host->SetMainWindowEnabled(true);

    // The read let events run: the task is found again by its site and key.
    const int i = tasks.FindTask(before.Site, before.AuctionKey);
    if (i < 0 || !AwaitsResult(i)) {
        m_resultWatch.remove(key);
        return;
    }
    const qint64 nowMs = Now().toMSecsSinceEpoch();
    if (page.status == AuctionResultPage::Status::Ended && page.accountWon.has_value()) {
        m_resultWatch.remove(key);
        const bool won = *page.accountWon;
        RecordResult(i, won ? AuctionResult::Won : AuctionResult::Lost, page.finalPrice,
                     !won && !page.highBidder.isEmpty());
        return;
    }
    // Nothing told yet. The limit counts from the end (a task read first long after its end
    // gets this one read), and an end moved on by an extension moves it too.
    const qint64 limitMs =
        std::max(EndMs(i), watch.firstMs) + qint64(kResultGiveUpMinutes) * 60000;
    if (nowMs >= limitMs) {
        m_resultWatch.remove(key);
        RecordResult(i, AuctionResult::Unknown, std::nullopt, false);
        return;
    }
    ++watch.reads;
    watch.nextMs = std::min(nowMs + ResultReadDelayMs(watch.reads), limitMs);
    m_resultWatch.insert(key, watch);
    m_deps.console->WriteDebugLog(u"x Result not known yet - "_s + before.AuctionKey +
                                  u" (next read in "_s +
                                  QString::number((watch.nextMs - nowMs) / 1000) + u" s)"_s);
}

void Tour::RecordResult(int index, AuctionResult result, std::optional<qint64> finalPriceYen,
                        bool otherBidderWon) {
    TaskList& tasks = *m_deps.tasks;
    BidTask& task = tasks.at(index);
    // An unknown result keeps no price: nothing was read.
    SetTaskResult(task, result, result == AuctionResult::Unknown ? std::nullopt : finalPriceYen);
    const std::optional<qint64> price = FinalPriceOf(task);
    m_deps.window->SetStatePicture(index, task.State);
    m_deps.host->RenderTaskRow(index);

    const QString line = ResultConsoleLine(task.Title, result, price, otherBidderWon);
    const Settings& s = *m_deps.settings;
    if (result == AuctionResult::Won && task.Alarm && m_deps.sound) m_deps.sound->PlayAlarm(s.sound);
    bool mailed = false;
    if (task.Mail) {
        mailed = SendComposedMail(
            m_deps.mailTransport, *m_deps.console, s,
            ComposeAuctionResultMail(task, result, price, otherBidderWon, s.toPhone == 1));
    }
    m_deps.console->WriteConsoleLine(line + (mailed ? u"(＋メール送信)"_s : QString()));
    if (m_deps.tray && m_deps.tray->HasPicture()) {
        m_deps.tray->SetPicture(result == AuctionResult::Won ? 8 : 10);
        m_deps.tray->ShowBalloon(result == AuctionResult::Won ? u"i"_s : u"!"_s, u"Quorvin"_s,
                                 line);
    }
    // A win may complete the task's bid group (tour/BidGate.cpp).
    if (result == AuctionResult::Won) HoldReachedGroup(GroupNameOf(tasks.at(index)));
}

// Bid groups and the budget: the decision is BidGate.cpp's; here the tour applies it.

void Tour::HoldReachedGroup(const QString& group) {
    TaskList& tasks = *m_deps.tasks;
    if (group.isEmpty()) return;
    int want = 1;
    for (const BidTask& t : tasks.Tasks())
        if (GroupNameOf(t) == group) {
            want = GroupWantOf(t);
            break;
        }
    if (GroupWonCount(tasks.Tasks(), group) < want) return;
    const std::vector<int> hold = GroupTasksToHold(tasks.Tasks(), group);
    if (hold.empty()) return;
    for (int j : hold) {
        BidTask& t = tasks.at(j);
        t.Enabled = false;
        t.State = TaskState::Stopped;
        m_deps.window->SetStatePicture(j, t.State);
        m_deps.host->RenderTaskRow(j);
    }
    m_deps.console->WriteConsoleLine(GroupReachedLine(group, int(hold.size())));
}

bool Tour::PassBidGate(int index) {
    TaskList& tasks = *m_deps.tasks;
    if (tasks.at(index).WatchOnly) return true; // no bid, nothing spent
    const QString site = tasks.at(index).Site, key = tasks.at(index).AuctionKey;
    const QString waitKey = site + u'\t' + key;
    for (int round = 0; round < 2; ++round) {
        index = tasks.FindTask(site, key);
        // Gone, or put on hold by the result just read.
        if (index < 0 || !tasks.at(index).Enabled) return false;
        const GateDecision d = DecideBidGate(tasks.Tasks(), index, Now(), m_deps.settings->budget,
                                             bool(m_deps.readResult));
        BidTask& task = tasks.at(index);
        switch (d.verdict) {
        case GateVerdict::Bid:
            m_gateWaits.remove(waitKey);
            return true;
        case GateVerdict::BidUnsure:
            m_gateWaits.remove(waitKey);
            m_deps.console->WriteConsoleLine(GroupBothMayWinLine(d.group, task.Title));
            return true;
        case GateVerdict::HoldGroup: {
            m_gateWaits.remove(waitKey);
            for (int j : d.hold) {
                BidTask& t = tasks.at(j);
                t.Enabled = false;
                t.State = TaskState::Stopped; // as a task on hold is at tour start
                m_deps.window->SetStatePicture(j, t.State);
                m_deps.host->RenderTaskRow(j);
            }
            m_deps.console->WriteConsoleLine(GroupReachedLine(d.group, int(d.hold.size())));
            return false;
        }
        case GateVerdict::OverBudget: {
            m_gateWaits.remove(waitKey);
            task.State = TaskState::Failed;
            const QString line = OverBudgetLine(m_deps.settings->budget);
            m_deps.window->SetStatePicture(index, task.State);
            m_deps.host->RenderTaskRow(index);
            if (task.Mail) SendMail(index, MailOutcome::Failure, line);
            m_deps.console->WriteConsoleLine(line);
            return false;
        }
        case GateVerdict::Wait: {
            // The awaited result is read here when its next read is due (the step's own reads
            // keep away from a near bid); the bid's page is opened anew afterwards.
            const qint64 nowMs = Now().toMSecsSinceEpoch();
            if (round == 0 && ResultReadDue(d.awaited, nowMs)) {
                ReadResultOf(d.awaited);
                m_preDisplayDone = false;
                continue;
            }
            if (!m_gateWaits.contains(waitKey)) {
                m_gateWaits.insert(waitKey, true);
                m_deps.console->WriteConsoleLine(GroupWaitLine(d.group, task.Title));
            }
            return false;
        }
        }
    }
    return false;
}

} // namespace qv
