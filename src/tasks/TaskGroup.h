#pragma once
// Bid groups ("one of these five") and the month's spending of a task list.
//
// A task may belong to a named group with a wanted count: once that many of the group's
// auctions are won, the rest are not bid on. Like the results (tasks/TaskResult.h) the group is
// kept as items of the option list ("Group=NAME", "GroupWant=N"), so every task-list layout,
// the clipboard file and older readers carry it unchanged. In the name "%" and "," are written
// as "%25" and "%2C" (the option list is split at ","); the wanted count is written only when
// it is not 1.
#include "tasks/BidTask.h"

#include <QDateTime>
#include <QStringList>
#include <vector>

namespace qv {

constexpr int kGroupWantMax = 9999;

// The group's name; empty when the task belongs to none.
QString GroupNameOf(const BidTask& task);
// The wanted count (1 to kGroupWantMax; 1 when absent or unreadable).
int GroupWantOf(const BidTask& task);
// Sets or (empty name) removes the group; the name is trimmed, the count clamped to 1 to
// kGroupWantMax. Other option items stay as they were.
void SetTaskGroup(BidTask& task, const QString& name, int want = 1);
// The distinct group names of the tasks, in order of first appearance.
QStringList GroupNamesOf(const std::vector<BidTask>& tasks);

// Spending for the monthly budget. Months are calendar months of Japan time (the sites' clock).
// The final prices of the auctions won (state 11) that ended in `now`'s month.
qint64 MonthWonTotalYen(const std::vector<BidTask>& tasks, const QDateTime& now);
// The maximum bids (currency) of the tasks with a placed bid (state 4) whose result is not known yet,
// leaving out task `except` (-1: none).
Currency PlacedBidsTotal(const std::vector<BidTask>& tasks, int except = -1);

} // namespace qv
