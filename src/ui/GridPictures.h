#pragma once
// The task grid's picture list, in its fixed order: 1 task active, 2 task on hold, 3 and 4 the
// sites by their row in the site table, 5 to 14 the task states 0 to 9 (state + 5), 15 to 17
// the result states 11 to 13 (won, lost, not known).
// Loaded once from the library's resources and kept.
#include <QIcon>
#include <QString>

namespace qv {

namespace GridPicture {
constexpr int None = 0;
constexpr int TaskActive = 1;
constexpr int TaskHold = 2;
constexpr int FirstSite = 3;  // + site row
constexpr int FirstState = 5; // + task state
constexpr int FirstResult = 15; // + result state - 11
constexpr int Count = 18;     // positions 1 to 17
} // namespace GridPicture

// The picture at a position; a null icon for 0 and for positions outside the list.
const QIcon& GridPictureIcon(int position);
// The position of a site's picture (by SiteIndex).
int SitePicturePosition(const QString& siteId);
// The position of a state's picture; 0 (none) for a value outside 0 to 9 and 11 to 13, which
// a damaged task-list file may hold.
int StatePicturePosition(int state);

} // namespace qv
