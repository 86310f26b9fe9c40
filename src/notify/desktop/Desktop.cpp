/*
 * Connects windows with the tray, the installed fonts and the screens. Hiding and restoring work
 * as a pair around the tray icon's state, both font functions draw on one cached choice, and
 * window placement works from a fresh list of screen areas. The functions taking a window ignore
 * null.
 */
#include "notify/desktop/Desktop.h"

#include "notify/desktop/Tray.h"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QWidget>

namespace qv {

bool HideToTray(QWidget* window, const CTray& tray) {
    if (!window) return false;
    if (tray.CanHide() && tray.Visible()) {
        window->hide();
        return true;
    }
    window->showMinimized();
    return false;
}

void RestoreFromTray(QWidget* window) {
    if (!window) return;
    // Clears only the minimised flag, so a window that was maximised before comes back maximised.
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

LaunchHooks DesktopLaunchHooks() {
    LaunchHooks h = DefaultLaunchHooks();
    h.openWithDesktop = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    return h;
}

const PreferredFonts& InstalledPreferredFonts() {
    // Chosen at the first call, which must come after the application object exists; fonts
    // installed later are not noticed.
    static const PreferredFonts fonts = ChoosePreferredFonts(QFontDatabase::families());
    return fonts;
}

void ApplyInterfaceFont(QWidget* window) {
    if (!window) return;
    const QString family = InstalledPreferredFonts().interfaceFont;
    if (family.isEmpty()) return;
    QFont f = window->font();
    // Replaces the family only; size and weight stay.
    f.setFamilies({family});
    window->setFont(f);
}

QFont FixedPitchFont() {
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    const QString family = InstalledPreferredFonts().fixedFont;
    if (!family.isEmpty()) f.setFamilies({family});
    return f;
}

QList<QRect> ScreenAreas() {
    QList<QRect> areas;
    // The available area leaves out panels and docks. There may be no primary screen at all.
    if (QScreen* primary = QGuiApplication::primaryScreen()) areas << primary->availableGeometry();
    for (QScreen* s : QGuiApplication::screens())
        if (s != QGuiApplication::primaryScreen()) areas << s->availableGeometry();
    return areas;
}

void FitWindowToScreens(QWidget* window, std::optional<QRect> wanted) {
    if (!window) return;
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen))
        return;
    const QRect target = wanted.value_or(window->geometry());
    const FittedWindow fitted = FitWindowRect(target, ScreenAreas());
    // Set before maximising, so that the window has a fitting normal size to return to.
    window->setGeometry(fitted.rect);
    if (fitted.maximise) window->setWindowState(window->windowState() | Qt::WindowMaximized);
}

} // namespace qv
