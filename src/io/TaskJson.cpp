#include "io/TaskJson.h"

#include "tasks/TaskGroup.h"
#include "tasks/TaskResult.h"
#include "util/Currency.h"
#include "util/TimeZone.h"

namespace qv {

QString IsoWithOffset(const QDateTime& time) {
    if (!time.isValid()) return {};
    // The sites' clock, whatever zone the machine is in: a list read on a machine on UTC says
    // the same as on one in Japan.
    return ToJapanTime(time).toOffsetFromUtc(9 * 3600).toString(Qt::ISODate);
}

QJsonObject TaskToJson(const BidTask& t) {
    QJsonObject o;
    o.insert(QStringLiteral("site"), t.Site);
    o.insert(QStringLiteral("key"), t.AuctionKey);
    o.insert(QStringLiteral("title"), t.Title);
    o.insert(QStringLiteral("state"), int(t.State));
    o.insert(QStringLiteral("stateName"), TaskStateName(t.State));
    o.insert(QStringLiteral("enabled"), t.Enabled);
    o.insert(QStringLiteral("bidPrice"), double(CurrencyToYenRounded(t.BidPrice)));
    o.insert(QStringLiteral("bidTime"), t.BidTime);
    // The zero date of an unread end is no time.
    const bool hasEnd = t.EndTime.isValid() && t.EndTime != ZeroDate();
    o.insert(QStringLiteral("endTime"),
             hasEnd ? QJsonValue(IsoWithOffset(t.EndTime)) : QJsonValue(QJsonValue::Null));
    o.insert(QStringLiteral("currentPrice"), double(CurrencyToYenRounded(t.CurrentPrice)));
    o.insert(QStringLiteral("bids"), int(t.Bids));
    o.insert(QStringLiteral("account"), t.Account);
    const AuctionResult result = ResultOfState(t.State);
    o.insert(QStringLiteral("result"), result == AuctionResult::None
                                           ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(ResultWord(result)));
    const std::optional<qint64> finalPrice =
        result == AuctionResult::Won || result == AuctionResult::Lost ? FinalPriceOf(t)
                                                                      : std::nullopt;
    o.insert(QStringLiteral("finalPrice"),
             finalPrice ? QJsonValue(double(*finalPrice)) : QJsonValue(QJsonValue::Null));
    const QString group = GroupNameOf(t);
    o.insert(QStringLiteral("group"), group.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(group));
    o.insert(QStringLiteral("groupWant"),
             group.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(GroupWantOf(t)));
    return o;
}

QJsonArray TasksToJson(const std::vector<BidTask>& tasks) {
    QJsonArray a;
    for (const BidTask& t : tasks) a.append(TaskToJson(t));
    return a;
}

} // namespace qv
