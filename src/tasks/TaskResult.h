#pragma once
// What became of an auction the program bid on: won, lost or not known, with the final price.
//
// In memory the result is the task's state (11 won, 12 lost, 13 not known: numbers no earlier
// list ever held, apart from the engines' 10) and the final price an item of the option list
// ("FinalPrice=12345"). In the task-list file the state is written as 1 (ended) and the result
// as the option item "Result=won" / "lost" / "unknown": every layout carries the option list,
// and a reader that does not know these items keeps them unchanged and shows the task as
// ended, which is what it would have recorded itself. The reader turns an ended task with a
// "Result" item back into its result state.
#include "tasks/BidTask.h"

#include <optional>

namespace qv {

namespace TaskState {
constexpr qint16 ResultWon = 11;     // 落札
constexpr qint16 ResultLost = 12;    // 落札できず
constexpr qint16 ResultUnknown = 13; // 結果不明
} // namespace TaskState

enum class AuctionResult { None, Won, Lost, Unknown };

inline bool IsResultState(int s) { return s >= TaskState::ResultWon && s <= TaskState::ResultUnknown; }
AuctionResult ResultOfState(int state);
qint16 StateOfResult(AuctionResult result); // None: BidPlaced

// "won", "lost", "unknown"; empty for None.
QString ResultWord(AuctionResult result);
AuctionResult ResultFromWord(const QString& word);
// "落札", "落札できず", "結果不明"; empty for None.
QString ResultName(AuctionResult result);

// The final price in yen, when one was read.
std::optional<qint64> FinalPriceOf(const BidTask& task);
// Records a result: the state, the final price item (removed when there is none) and, when
// known, the current price (the grid's price column shows the final price).
void SetTaskResult(BidTask& task, AuctionResult result, std::optional<qint64> finalPriceYen);

// The task as it is written into the task-list file: a result state becomes 1 with the
// "Result" item in the option list.
BidTask TaskForFile(const BidTask& task);
// The other way after a record is read (every layout): an ended task with a known "Result"
// item takes its result state; anything else is left as read.
void TaskFromFile(BidTask& task);

} // namespace qv
