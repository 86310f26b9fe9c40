#pragma once
// The desktop's side of the system integration (system/SystemIntegration.h): the default browser
// and file associations (QDesktopServices), the installed fonts, the screens.
#include "system/SystemIntegration.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <optional>

class QWidget;

namespace qv {

class CTray;

// The tour's and the close button's "hide in the tray": hides the window only while the tray
// icon is shown, so that there is a way back; otherwise (no notification area, no icon) it
// minimises the window. True when the window was hidden.
bool HideToTray(QWidget* window, const CTray& tray);
// The way back: shows the window in its last state and brings it to the front.
void RestoreFromTray(QWidget* window);

// Programs started detached with an argument list; addresses and files handed to the desktop.
LaunchHooks DesktopLaunchHooks();

// The preferred fonts among the installed ones (read once per run).
const PreferredFonts& InstalledPreferredFonts();
// The interface font for a window, the fixed-pitch font for the console and code-like text
// (the system's fixed font when the preferred one is not installed).
void ApplyInterfaceFont(QWidget* window);
QFont FixedPitchFont();

// The available areas of all screens, the primary first.
QList<QRect> ScreenAreas();
// Places a window in its normal state (a maximised, minimised or full-screen window is left
// alone) at `wanted` (default: where it is) inside the screen that holds it; maximises it when
// it then covers that screen's whole area.
void FitWindowToScreens(QWidget* window, std::optional<QRect> wanted = std::nullopt);

} // namespace qv
