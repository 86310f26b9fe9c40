/*
 * Moves a date by one year when a start and end pair is reversed around New Year.
 */
#include "sites/FetchedItem.h"

namespace qv {

void CorrectDatesAcrossNewYear(QDateTime& start, QDateTime& end, const QDateTime& now) {
    if (!(end < start)) return;
    // With now in December 2024, an end of 3 January 2024 becomes 3 January 2025.
    if (end.date().month() == 1 && now.date().month() >= 7) end = end.addYears(1);
    if (start.date().month() == 12 && now.date().month() <= 6) start = start.addYears(-1);
}

} // namespace qv
