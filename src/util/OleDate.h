#pragma once
// Dates as stored in task-list files: days since 1899-12-30 00:00 local time, the fraction
// being the time of day (the classic automation date).
#include <QDateTime>

namespace qv {

// The "empty" date: 1899-12-30 00:00 local, stored as 0.0.
QDateTime ZeroDate();
double DateTimeToOle(const QDateTime& dt);
QDateTime OleToDateTime(double ole);

} // namespace qv
