#include "util/OleDate.h"

#include "util/TimeZone.h"

#include <cmath>

namespace qv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

QDateTime ZeroDate() { return QDateTime(kEpoch, QTime(0, 0), Qt::LocalTime); }

namespace {

// The calendar fields of a stored date; false when it is out of range.
bool OleFields(double ole, QDate& date, QTime& time)
{
    if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6)
        return false;
    const double whole = std::trunc(ole);
    const double frac = std::fabs(ole - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 days = qint64(whole);
    if (ms >= qint64(kMsPerDay)) { // rounding carried into the next day
        ms -= qint64(kMsPerDay);
        days += ole >= 0 ? 1 : -1;
    }
    date = kEpoch.addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return true;
}

double FieldsToOle(const QDate& date, const QTime& time)
{
    // Calendar fields, not an instant.
    const qint64 days = kEpoch.daysTo(date);
    const double frac = time.msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the day count is negative while the time of day still counts forward.
    if (days >= 0)
        return double(days) + frac;
    return double(days) - frac;
}

} // namespace

double DateTimeToOle(const QDateTime& dtIn)
{
    // A local time in a daylight-saving gap is not valid, yet it was set: it is stored as
    // the first time after the gap, never as 0 (which would read back as 1899-12-30).
    const QDateTime dt = !dtIn.isValid() && dtIn.timeSpec() == Qt::LocalTime
                             ? LocalDateTime(dtIn.date(), dtIn.time())
                             : dtIn;
    if (!dt.isValid())
        return 0.0;
    return FieldsToOle(dt.date(), dt.time());
}

QDateTime OleToDateTime(double ole)
{
    QDate date;
    QTime time;
    if (!OleFields(ole, date, time))
        return ZeroDate();
    // A time in a daylight-saving gap becomes the first time after it.
    return LocalDateTime(date, time);
}

double DateTimeToJapanOle(const QDateTime& dtIn)
{
    // A local time in a daylight-saving gap is stored as the first time after the gap.
    const QDateTime dt = !dtIn.isValid() && dtIn.timeSpec() == Qt::LocalTime
                             ? LocalDateTime(dtIn.date(), dtIn.time())
                             : dtIn;
    if (!dt.isValid() || dt == ZeroDate())
        return 0.0;
    const QDateTime japan = ToJapanTime(dt);
    return FieldsToOle(japan.date(), japan.time());
}

QDateTime JapanOleToDateTime(double ole)
{
    QDate date;
    QTime time;
    if (ole == 0.0 || !OleFields(ole, date, time))
        return ZeroDate();
    return FromJapanTime(date, time);
}

} // namespace qv
