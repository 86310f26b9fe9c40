#include "sites/FetchedItem.h"

#include "util/TimeZone.h"

namespace qv {

void CorrectDatesAcrossNewYear(QDateTime& start, QDateTime& end, const QDateTime& now) {
    if (!(end < start)) return;
    // Months and years as the site counts them: in Japan time.
    const QDateTime s = ToJapanTime(start), e = ToJapanTime(end), n = ToJapanTime(now);
    if (e.date().month() == 1 && n.date().month() >= 7)
        end = FromJapanTime(e.date().addYears(1), e.time());
    if (s.date().month() == 12 && n.date().month() <= 6)
        start = FromJapanTime(s.date().addYears(-1), s.time());
}

} // namespace qv
