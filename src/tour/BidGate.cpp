/*
 * Decides from the whole task list whether one due task may be bid on, and words the outcome for
 * the console and status panel. The list is only read: the verdict, the indices to hold and the
 * awaited index go back to the caller, who acts on them. The group is judged before the budget.
 * HoldGroup and Wait return at once, while BidUnsure still passes through the budget check and can
 * end as OverBudget.
 */
#include "tour/BidGate.h"

#include "tasks/TaskGroup.h"
#include "tasks/TaskResult.h"
#include "tour/ResultMail.h"
#include "util/Currency.h"

#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

namespace {

// A placed bid stops counting here as soon as SetTaskResult gives it a result state; from then on
// it counts through GroupWonCount if it was won.
bool AwaitingResult(const BidTask& t) {
    return t.Enabled && t.State == TaskState::BidPlaced && !t.WatchOnly;
}

} // namespace

std::vector<int> GroupTasksToHold(const std::vector<BidTask>& tasks, const QString& group) {
    std::vector<int> out;
    // Without this, every startable task that has no group would match the empty name and be put
    // on hold.
    if (group.isEmpty()) return out;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const BidTask& t = tasks[i];
        if (t.Enabled && IsStartable(t.State) && GroupNameOf(t) == group) out.push_back(int(i));
    }
    return out;
}

int GroupWonCount(const std::vector<BidTask>& tasks, const QString& group) {
    if (group.isEmpty()) return 0;
    return int(std::count_if(tasks.begin(), tasks.end(), [&](const BidTask& t) {
        // Enabled is not looked at, so a won task that was switched off later still counts towards
        // the group's target.
        return t.State == TaskState::ResultWon && GroupNameOf(t) == group;
    }));
}

GateDecision DecideBidGate(const std::vector<BidTask>& tasks, int index, const QDateTime& now,
                           qint64 budgetYen, bool resultsRead) {
    GateDecision d;
    if (index < 0 || size_t(index) >= tasks.size()) return d;
    const BidTask& task = tasks[size_t(index)];
    d.group = GroupNameOf(task);
    if (!d.group.isEmpty()) {
        const int want = GroupWantOf(task);
        const int won = GroupWonCount(tasks, d.group);
        if (won >= want) {
            d.verdict = GateVerdict::HoldGroup;
            d.hold = GroupTasksToHold(tasks, d.group);
            // The due task may fail the filter in GroupTasksToHold, for instance through its
            // state, yet it must be held as well, so it is added when absent.
            if (std::find(d.hold.begin(), d.hold.end(), index) == d.hold.end())
                d.hold.push_back(index);
            return d;
        }
        // The group's open auctions, earliest end first: placed bids whose results are not
        // known yet, and auctions ending before this one that are still to be bid on (their
        // bid moments may come later than this one's).
        std::vector<int> pending;
        for (size_t j = 0; j < tasks.size(); ++j) {
            const BidTask& o = tasks[j];
            if (int(j) == index || GroupNameOf(o) != d.group) continue;
            // The strict comparison leaves out auctions with the same end time; otherwise two such
            // tasks would each wait for the other. Placed bids count as pending whatever their end
            // time.
            const bool toBeBid = o.Enabled && !o.WatchOnly && IsStillRunning(o.State) &&
                                 o.EndTime < task.EndTime;
            if (AwaitingResult(o) || toBeBid) pending.push_back(int(j));
        }
        // Each pending auction is taken as a possible win. With 2 wanted, 1 won and 1 pending, the
        // group could fill up (1 + 1 >= 2); with 3 wanted, the task goes straight to the budget
        // check. Since won is below want here, passing this test means pending has at least one
        // entry for front().
        if (won + int(pending.size()) >= want) {
            std::stable_sort(pending.begin(), pending.end(), [&](int a, int b) {
                return tasks[size_t(a)].EndTime < tasks[size_t(b)].EndTime;
            });
            d.awaited = pending.front();
            // BidTime is in seconds before the end. For an end at 21:00:00, a BidTime of 10 is cut
            // to 2 and the last chance is 20:59:58; a BidTime of 1 gives 20:59:59.
            const qint64 lead = std::clamp<qint64>(task.BidTime, 0, kGateLastLeadSeconds);
            const qint64 lastChanceMs = task.EndTime.toMSecsSinceEpoch() - lead * 1000;
            const qint64 awaitedEndMs = tasks[size_t(d.awaited)].EndTime.toMSecsSinceEpoch();
            const qint64 nowMs = now.toMSecsSinceEpoch();
            // A result can come only after that auction's end, and is worth waiting for only
            // when the next step still lies at or before this task's last bid moment.
            if (resultsRead && awaitedEndMs < lastChanceMs && nowMs + 1000 <= lastChanceMs) {
                d.verdict = GateVerdict::Wait;
                return d;
            }
            d.verdict = GateVerdict::BidUnsure;
        }
    }
    if (budgetYen > 0) {
        const Currency spent = YenToCurrency(MonthWonTotalYen(tasks, now)) +
                               PlacedBidsTotal(tasks, index) + task.BidPrice;
        // With 20,000 won, 5,000 placed and a bid of 5,000, a budget of 30,000 still allows the
        // bid; one yen more gives OverBudget, which replaces a BidUnsure set above.
        if (spent > YenToCurrency(budgetYen)) {
            d.verdict = GateVerdict::OverBudget;
            return d;
        }
    }
    return d;
}

QString GroupReachedLine(const QString& group, int heldCount) {
    return u"グループ「"_s + group + u"」は目標数に達したため、残りの "_s +
           QString::number(heldCount) + u" 件を保留にしました。"_s;
}

QString OverBudgetLine(qint64 budgetYen) {
    return u"今月の予算（"_s + GroupedYen(YenToCurrency(budgetYen)) +
           u" 円）を超えるため入札しませんでした。"_s;
}

QString BudgetStatusText(qint64 monthWonYen, qint64 budgetYen) {
    const QString won = u"今月の落札: "_s + GroupedYen(YenToCurrency(monthWonYen)) + u" 円"_s;
    // Zero or less means no limit, the same reading as in DecideBidGate.
    if (budgetYen <= 0) return won + u" (予算なし)"_s;
    return won + u" / 予算 "_s + GroupedYen(YenToCurrency(budgetYen)) + u" 円"_s;
}

QString GroupWaitLine(const QString& group, const QString& title) {
    return u"グループ「"_s + group + u"」の先の入札の結果を待ってから「"_s + title +
           u"」に入札します。"_s;
}

QString GroupBothMayWinLine(const QString& group, const QString& title) {
    return u"グループ「"_s + group + u"」の先の入札の結果がまだ分からないため「"_s + title +
           u"」にも入札します（両方とも落札になることがあります）。"_s;
}

} // namespace qv
