#pragma once
// The task grid's picture list, in its fixed order: 1 task active, 2 task on hold, 3 and 4 the
// sites by their row in the site table, 5 to 14 the task states 0 to 9 (state + 5).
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
constexpr int Count = 15;     // positions 1 to 14
} // namespace GridPicture

// The picture at a position; a null icon for 0 and for positions outside the list.
const QIcon& GridPictureIcon(int position);
// The position of a site's picture (by SiteIndex).
int SitePicturePosition(const QString& siteId);
// The position of a state's picture; 0 (none) for a value outside 0 to 9, which a damaged
// task-list file may hold.
int StatePicturePosition(int state);

} // namespace qv
