#pragma once
// The main window's toolbar pictures, by picture key ("TIMER", "SAVE_AS", "YAHOO", ...), each
// in a small (16 × 16) and a large (32 × 32) list, and the item preview's stand-in pictures
// "NO_IMAGE_SMALL" (76 × 80) and "NO_IMAGE_LARGE" (230 × 132). Compiled into the library from
// resources/toolbar and resources/preview; the site pictures are the task grid's.
#include <QIcon>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace qv {

// The number of frames of the timer button's animation while the tour runs ("TIMER_ACTIVE"
// and the seven after it).
constexpr int kTimerAnimationFrames = 8;

// Every toolbar picture key, the animation frames included.
QStringList ToolbarPictureKeys();

// The picture of a key from the small or the large list; null for an unknown key.
QPixmap ToolbarPicture(const QString& key, bool large);
// The same as an icon; a null icon for an unknown key.
QIcon ToolbarIcon(const QString& key, bool large);

// Frame 0 to 7 of the timer animation (frame 0 is "TIMER_ACTIVE"); a frame outside 0 to 7 is
// taken modulo 8.
QPixmap TimerAnimationFrame(int frame, bool large);

// "NO_IMAGE_SMALL" or "NO_IMAGE_LARGE"; null for any other key.
QPixmap PreviewPicture(const QString& key);

} // namespace qv
