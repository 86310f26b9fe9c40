#include "util/OleDate.h"

#include "util/TimeZone.h"

#include <cmath>

namespace qv {

namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
} // namespace

QDateTime ZeroDate() { return QDateTime(kEpoch, QTime(0, 0), Qt::LocalTime); }

double DateTimeToOle(const QDateTime& dtIn)
{
    // A local time in a daylight-saving gap is not valid, yet it was set: it is stored as
    // the first time after the gap, never as 0 (which would read back as 1899-12-30).
    const QDateTime dt = !dtIn.isValid() && dtIn.timeSpec() == Qt::LocalTime
                             ? LocalDateTime(dtIn.date(), dtIn.time())
                             : dtIn;
    if (!dt.isValid())
        return 0.0;
    // Calendar fields, not an instant: the file holds local wall-clock time.
    const qint64 days = kEpoch.daysTo(dt.date());
    const double frac = dt.time().msecsSinceStartOfDay() / kMsPerDay;
    // Before the epoch the day count is negative while the time of day still counts forward.
    if (days >= 0)
        return double(days) + frac;
    return double(days) - frac;
}

QDateTime OleToDateTime(double ole)
{
    if (!std::isfinite(ole) || std::fabs(ole) > 3.0e6)
        return ZeroDate();
    const double whole = std::trunc(ole);
    const double frac = std::fabs(ole - whole);
    qint64 ms = std::llround(frac * kMsPerDay);
    qint64 days = qint64(whole);
    if (ms >= qint64(kMsPerDay)) { // rounding carried into the next day
        ms -= qint64(kMsPerDay);
        days += ole >= 0 ? 1 : -1;
    }
    // A time in a daylight-saving gap becomes the first time after it.
    return LocalDateTime(kEpoch.addDays(days), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

} // namespace qv
