#pragma once
// The task list as JSON for scripts ("quorvin-tasks show LIST --json"): one array, one object
// per task in list order.
#include "tasks/BidTask.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <vector>

namespace qv {

// "site", "key", "title", "state" (the number), "stateName", "enabled", "bidPrice" (yen),
// "bidTime" (seconds before the end), "endTime" (ISO 8601 with the offset, null when unknown),
// "currentPrice" (yen), "bids", "account", "result" ("won", "lost", "unknown" or null) and
// "finalPrice" (yen or null).
QJsonObject TaskToJson(const BidTask& task);
QJsonArray TasksToJson(const std::vector<BidTask>& tasks);
// A time as ISO 8601 in Japan time with its offset ("2026-12-14T21:00:00+09:00").
QString IsoWithOffset(const QDateTime& time);

} // namespace qv
