#pragma once
// Whether a due task may be bid on now: its bid group (tasks/TaskGroup.h) and the monthly
// budget (setting BUDGET) decide. The tour asks once per due task, right before its bid
// (Tour::PassBidGate in BidGate.cpp).
//
// - The group has as many won auctions as it wants: the group's tasks not bid on yet are put on
//   hold (Enabled false, a watching task stopped, as a task on hold is at tour start) and not
//   bid on.
// - The group's open auctions could fill it (placed bids whose results are not known yet, and
//   auctions that end earlier but are still to be bid on): the task waits for the earliest-
//   ending one's result as long as a later step still lies before its last bid moment
//   (kGateLastLeadSeconds before its end); when that result cannot come in time (the same end,
//   or no result read in time) it is bid on, and the console says that both may be won. Waits
//   only ever go to an earlier end, so two tasks never wait for each other.
// - Budget: the month's won total (Japan calendar month) plus the maximum bids placed and not
//   resulted plus this maximum bid must not pass BUDGET (reaching it exactly is allowed);
//   otherwise the task fails (state 6) without a bid.
#include "tasks/BidTask.h"

#include <QDateTime>
#include <QString>
#include <vector>

namespace qv {

// The latest moment before the end at which a task waiting for a group result is still bid on.
constexpr int kGateLastLeadSeconds = 2;

enum class GateVerdict {
    Bid,        // bid on
    BidUnsure,  // bid on although an earlier group bid's result is not known (both may win)
    Wait,       // not yet: an earlier group bid's result may come before the last bid moment
    HoldGroup,  // the group has its wanted wins: `hold` are put on hold, this task among them
    OverBudget, // not bid on: the budget would be passed
};

struct GateDecision {
    GateVerdict verdict = GateVerdict::Bid;
    QString group;         // the task's group ("" none)
    std::vector<int> hold; // HoldGroup: the group's tasks not bid on yet
    int awaited = -1;      // Wait, BidUnsure: the earlier group task whose result is awaited
};

// The decision for due task `index` at `now`. `budgetYen` <= 0 sets no limit; `resultsRead`
// false means no result will ever be read (nothing to wait for).
GateDecision DecideBidGate(const std::vector<BidTask>& tasks, int index, const QDateTime& now,
                           qint64 budgetYen, bool resultsRead);
// The group's tasks that would be put on hold once it has its wins: enabled, not bid on yet
// (states 0, 2, 3).
std::vector<int> GroupTasksToHold(const std::vector<BidTask>& tasks, const QString& group);
// Won auctions of the group (state 11).
int GroupWonCount(const std::vector<BidTask>& tasks, const QString& group);

// Console lines.
QString GroupReachedLine(const QString& group, int heldCount);
QString OverBudgetLine(qint64 budgetYen);
QString GroupWaitLine(const QString& group, const QString& title);
QString GroupBothMayWinLine(const QString& group, const QString& title);
// The main window's status panel: "今月の落札: 12,345 円 / 予算 30,000 円" ("(予算なし)" for
// a budget of 0).
QString BudgetStatusText(qint64 monthWonYen, qint64 budgetYen);

} // namespace qv
