#include "util/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace qv {

void PinLocalTimeZone()
{
    if (std::getenv("TZ") == nullptr) {
        ::setenv("TZ", ":/etc/localtime", 0);
        ::tzset();
    }
}

QTimeZone JapanTimeZone()
{
    static const QTimeZone kJapan(9 * 3600);
    return kJapan;
}

QDateTime FromJapanTime(const QDate& date, const QTime& time)
{
    if (!date.isValid() || !time.isValid())
        return QDateTime();
    return QDateTime(date, time, JapanTimeZone()).toLocalTime();
}

QDateTime ToJapanTime(const QDateTime& instant)
{
    return instant.toTimeZone(JapanTimeZone());
}

QDateTime LocalDateTime(const QDate& date, const QTime& time)
{
    QDateTime local(date, time, Qt::LocalTime);
    if (local.isValid() || !date.isValid() || !time.isValid())
        return local;
    // In a gap. The wall-clock time of an instant is the instant plus the zone's offset, which
    // lies between -12 and +14 hours; so the instant 26 hours before the wall time (read as
    // UTC) shows an earlier wall time and the one 26 hours after a later one. Between them,
    // the first instant whose wall time lies beyond the gap time is the moment the clocks
    // were put forward; its wall time is the first one that exists after the gap time.
    constexpr qint64 kMargin = 26LL * 3600 * 1000;
    const qint64 wall = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    auto wallOf = [](qint64 instant) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(instant, Qt::LocalTime);
        return instant + qint64(at.offsetFromUtc()) * 1000;
    };
    qint64 before = wall - kMargin; // its wall time is earlier
    qint64 after = wall + kMargin;  // its wall time is later
    while (after - before > 1) {
        const qint64 mid = before + (after - before) / 2;
        if (wallOf(mid) > wall)
            after = mid;
        else
            before = mid;
    }
    return QDateTime::fromMSecsSinceEpoch(after, Qt::LocalTime);
}

} // namespace qv
