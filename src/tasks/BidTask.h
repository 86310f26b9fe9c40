#pragma once
// One registered bid task, and the per-site defaults for new ones.
#include "store/TaskDefaults.h"
#include "util/Currency.h"
#include "util/OleDate.h"

#include <QDateTime>
#include <QString>
#include <array>

namespace qv {

// Task states as stored in the task-list file (16-bit values).
namespace TaskState {
constexpr qint16 Stopped = 0;    // 停止
constexpr qint16 Ended = 1;      // 終了
constexpr qint16 Watching = 2;   // 監視中
constexpr qint16 Processing = 3; // 処理中
constexpr qint16 BidPlaced = 4;  // 入札済
constexpr qint16 Won = 5;        // 落札
constexpr qint16 Failed = 6;     // 失敗
constexpr qint16 FailedLogin = 7;
constexpr qint16 FailedPrice = 8;
constexpr qint16 FailedOutbid = 9;
} // namespace TaskState

// Japanese name of a state ("" for 7 to 9 and anything unknown; 11 to 13 are the results of
// tasks/TaskResult.h).
QString TaskStateName(int state);
inline bool IsStartable(int s) { return s == 0 || s == 2 || s == 3; }
inline bool IsBidEligible(int s) { return s == 2 || s == 5; }
inline bool IsStillRunning(int s) { return s == 2 || s == 3; }
// The result states 11 to 13 (tasks/TaskResult.h) are finished too: an end re-read must not
// turn a read result back into a plain "ended".
inline bool IsFinishedForRemainingPass(int s) { return s == 1 || s == 5 || (s >= 11 && s <= 13); }

struct BidTask {
    bool Enabled = true;
    QString Site;
    QString Title;
    QString AuctionKey;
    std::array<QString, 2> Url; // 0: item page, 1: affiliate address of the same page
    qint32 Quantity = 1;
    bool AllQuantity = true;
    Currency BidPrice = 0;
    qint32 BidTime = 15; // seconds before EndTime; 2147483647 = due at once
    QDateTime EndTime = ZeroDate();
    qint16 State = TaskState::Stopped;
    bool Alarm = true;
    bool Mail = false;
    bool WatchOnly = false;
    bool AutoExtension = false;
    Currency CurrentPrice = 0;
    qint16 Bids = 0;
    Currency BuyNowPrice = 0;
    QDateTime LastTour = ZeroDate();
    qint16 RetryCount = 0;
    QString Account;
    QString Seller;
    QString SellerLocation;
    qint32 FlagBits = 0;
    QString Options;

    // Every field, for tests and copies; IsModified uses its own narrower comparison.
    bool operator==(const BidTask&) const = default;
};

// Option list helpers ("key=value" items joined by ",").
// Value of the first item whose key equals `key` exactly; nullopt when absent.
std::optional<QString> OptionValue(const QString& options, const QString& key);
QString AddOption(const QString& options, const QString& item);
// Removes the first item matching the wildcard pattern. When nothing matches the list is
// returned unchanged (an empty result here would silently drop the other items).
QString RemoveOption(const QString& options, const QString& pattern);

} // namespace qv
