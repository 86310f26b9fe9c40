#pragma once
// The fonts of the program's windows: "Noto Sans CJK JP" (proportional) and "Noto Sans Mono
// CJK JP" (fixed pitch) when they are installed, otherwise the system's fonts.
#include <QFont>

namespace qv {

// The interface font of every window and of the task grid, 9 points.
QFont InterfaceFont();
// The fixed-pitch Japanese font (attribute list, console), at the given size in points.
QFont FixedPitchFont(double pointSize = 9.0);

} // namespace qv
