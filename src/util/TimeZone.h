#pragma once

#include <QDateTime>
#include <QTimeZone>

namespace qv {

// Every local-time conversion makes the C library look at the zone file again unless TZ is
// set; with thousands of task dates per list that costs more than the rest of a load. Call
// once at the start of main, before any thread exists: when TZ is unset it is pinned to the
// system zone file, which gives the same zone.
void PinLocalTimeZone();

// Japan Standard Time, the zone both sites show their times in: UTC+9 all year (Japan keeps no
// daylight saving). A fixed offset, so it needs no zone data on the machine.
QTimeZone JapanTimeZone();
// A site's wall-clock reading (calendar fields in Japan time) as this machine's local time.
// Invalid fields give an invalid date-time.
QDateTime FromJapanTime(const QDate& date, const QTime& time);
// The wall-clock reading of an instant in Japan time (its date() and time() are Japan's).
QDateTime ToJapanTime(const QDateTime& instant);

// The local date-time of these calendar fields. A wall-clock time that does not exist
// because the clocks were put forward (2027-03-28 02:30 in Europe/Berlin) becomes the first
// time that exists after it (03:00), so a date that was set never turns invalid. Invalid
// fields give an invalid date-time.
QDateTime LocalDateTime(const QDate& date, const QTime& time);

} // namespace qv
