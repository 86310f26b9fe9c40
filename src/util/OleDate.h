#pragma once
// Dates as stored in task-list files: days since 1899-12-30 00:00 local time, the fraction
// being the time of day (the classic automation date).
#include <QDateTime>

namespace qv {

// The "empty" date: 1899-12-30 00:00 local, stored as 0.0.
QDateTime ZeroDate();
double DateTimeToOle(const QDateTime& dt);
QDateTime OleToDateTime(double ole);

// The form of the task-list files: the date's wall-clock reading in Japan time, the zone of
// the sites' clocks. A file thus means the same instants on every machine, and holds the very
// bytes a machine set to Japan time writes. ZeroDate() and invalid dates are 0.0; 0.0 reads
// back as ZeroDate(). Dates read back are local date-times.
double DateTimeToJapanOle(const QDateTime& dt);
QDateTime JapanOleToDateTime(double ole);

} // namespace qv
