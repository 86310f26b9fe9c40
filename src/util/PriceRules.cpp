#include "util/PriceRules.h"

#include "util/SiteIds.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {
// Pads to at least two digits but never cuts, so 100 stays "100".
QString Two(qint64 v) {
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
} // namespace

Currency BidIncrement(Currency price) {
    const auto yen = [](qint64 y) { return YenToCurrency(y); };
    if (price == 0) return yen(1);
    if (price >= yen(1) && price <= yen(999)) return yen(10);
    if (price >= yen(1000) && price <= yen(4999)) return yen(100);
    if (price >= yen(5000) && price <= yen(9999)) return yen(250);
    if (price >= yen(10000) && price <= yen(49999)) return yen(500);
    if (price >= yen(50000)) return yen(1000);
    return 0;
}

Currency NextPrice(Currency price, int bidCount) {
    // Example: 4999 with one bid gives 5099, without bids 4999.
    return bidCount <= 0 ? price : price + BidIncrement(price);
}

Currency MinimumBidPrice(const QString& siteId, Currency currentPrice, int bidCount,
                         Currency floorPrice) {
    Currency candidate = 0;
    if (siteId == kYahoo || siteId == kRakuten)
        candidate = NextPrice(currentPrice, bidCount);
    return floorPrice > candidate ? floorPrice : candidate;
}

QString RemainingTimeText(const QDateTime& endTime, const QDateTime& now) {
    return RemainingTimeTextMs(now.msecsTo(endTime));
}

QString RemainingTimeTextMs(qint64 msLeft) {
    if (msLeft <= 0) return QStringLiteral("終了");
    // Part seconds are dropped, so 999 ms still shows "--:--:00" rather than the end text.
    const qint64 s = msLeft / 1000;
    if (s < 60) return QStringLiteral("--:--:") + Two(s);
    if (s < 3600) return QStringLiteral("--:") + Two(s / 60) + u':' + Two(s % 60);
    const qint64 hours = s / 3600;
    // Example: 129600 s is 36 hours, shown as one day plus 12 hours.
    if (hours >= 36) {
        const qint64 days = s / 86400;
        if (days >= 10) return Two(days) + QStringLiteral("日");
        return QString::number(days) + QStringLiteral("日+") + Two(hours % 24) +
               QStringLiteral("時間");
    }
    return Two(hours) + u':' + Two((s / 60) % 60) + u':' + Two(s % 60);
}

qint64 RemainingTimeTextStaleAtMs(qint64 endMs, qint64 msLeft) {
    if (msLeft <= 0) return std::numeric_limits<qint64>::max();
    const qint64 seconds = msLeft / 1000;
    qint64 unit = 1000;
    if (seconds >= 36 * 3600) unit = seconds / 86400 >= 10 ? 86400000 : 3600000;
    const qint64 keep = std::max<qint64>(1, msLeft / unit * unit);
    return endMs - keep + 1;
}

} // namespace qv
