#pragma once
// The shared price and remaining-time rules, so that every reader, engine and window agrees
// on an increment, a lowest bid and a remaining time.
#include "util/Currency.h"

#include <QDateTime>
#include <QString>

namespace qv {

// Bid increment of a price, for both sites: 0 -> 1, 1-999 -> 10, 1000-4999 -> 100,
// 5000-9999 -> 250, 10000-49999 -> 500, 50000 and above -> 1000; anything else (negative, or a
// fraction between two rows such as 999.5) -> 0.
Currency BidIncrement(Currency price);

// The price itself when there are no bids yet, otherwise price + BidIncrement(price).
Currency NextPrice(Currency price, int bidCount);

// The larger of floorPrice and, for "YAHOO" and "RAKUTEN", NextPrice(currentPrice, bidCount);
// for any other site the larger of floorPrice and 0.
Currency MinimumBidPrice(const QString& siteId, Currency currentPrice, int bidCount,
                         Currency floorPrice);

// Compact time left from now (callers pass their clock's Now()) to endTime: "終了" when the
// end is not later than now, "--:--:ss", "--:mm:ss", "hh:mm:ss" (up to 35 hours),
// "d日+hh時間" from 36 hours, "dd日" from 10 days.
QString RemainingTimeText(const QDateTime& endTime, const QDateTime& now);
// The same text for the milliseconds from now to the end (cheap: no time-zone work).
QString RemainingTimeTextMs(qint64 msLeft);
// The first clock reading (ms since the epoch) at which the text of `msLeft` before the end at
// endMs may read differently: the text shows whole seconds below 36 hours, whole hours below
// ten days, whole days beyond, and "終了" for good once the end has passed (the largest
// value then).
qint64 RemainingTimeTextStaleAtMs(qint64 endMs, qint64 msLeft);

} // namespace qv
