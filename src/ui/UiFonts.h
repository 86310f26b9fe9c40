#pragma once
// The font of the program's windows: the preferred Japanese interface font among the installed
// ones (system/SystemIntegration.h, "Noto Sans CJK JP"), otherwise the system's font; 9 points.
// (The fixed-pitch font is FixedPitchFont of notify/desktop/Desktop.h.)
#include <QFont>

namespace qv {

QFont InterfaceFont();

} // namespace qv
