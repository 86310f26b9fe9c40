// The desktop side of the system integration on the offscreen platform: fitting a window to
// the screen, the preferred fonts, the launch hooks.
#include "notify/desktop/Desktop.h"

#include "notify/desktop/Tray.h"

#include "TestEnv.h"

#include <QApplication>
#include <QFontDatabase>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

using namespace qv;

TEST(Desktop, ScreenAreasStartWithThePrimaryScreen) {
    const QList<QRect> areas = ScreenAreas();
    ASSERT_FALSE(areas.isEmpty());
    EXPECT_EQ(areas.first(), QGuiApplication::primaryScreen()->availableGeometry());
}

// The widget keeps its maximised state from the second step to the third, so the order of the
// three requests matters.
TEST(Desktop, WindowIsFittedIntoItsScreen) {
    const QRect area = ScreenAreas().first();
    QWidget w;
    // With so low a minimum size, a 50 x 50 request would be possible; geometry that stays
    // unchanged at the end is therefore due to the maximised state and not to a size limit.
    w.setMinimumSize(10, 10);
    // Hanging over the right and bottom edges: moved back inside.
    FitWindowToScreens(&w, QRect(area.right() - 100, area.bottom() - 50, 400, 300));
    // QRect::right() is x + width - 1, so the expected corner is built from x() + width(). On an
    // area of 800 x 800 at 0,0 the request starts at 699,749 and must end up at 400,500, with its
    // size kept.
    EXPECT_EQ(w.geometry(),
              QRect(area.x() + area.width() - 400, area.y() + area.height() - 300, 400, 300));
    EXPECT_FALSE(w.windowState() & Qt::WindowMaximized);
    // Larger than the screen: cut to it and maximised.
    FitWindowToScreens(&w, QRect(area.x() - 20, area.y(), area.width() + 500, area.height() + 500));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    // A maximised window is left alone.
    const QRect before = w.geometry();
    FitWindowToScreens(&w, QRect(0, 0, 50, 50));
    EXPECT_EQ(w.geometry(), before);
}

TEST(Desktop, InterfaceFontFollowsTheInstalledFonts) {
    const PreferredFonts& fonts = InstalledPreferredFonts();
    // Holds on machines with and without the font: the name is empty exactly when the family is
    // not installed.
    EXPECT_EQ(fonts.interfaceFont.isEmpty(),
              !QFontDatabase::families().contains(QStringLiteral("Noto Sans CJK JP")));
    QWidget w;
    const QString before = w.font().family();
    ApplyInterfaceFont(&w);
    if (fonts.interfaceFont.isEmpty())
        EXPECT_EQ(w.font().family(), before);
    else
        EXPECT_EQ(w.font().families().value(0), fonts.interfaceFont);
    const QFont fixed = FixedPitchFont();
    // With no preferred fixed font the family depends on the machine, so nothing is checked then.
    if (!fonts.fixedFont.isEmpty()) {
        EXPECT_EQ(fixed.families().value(0), fonts.fixedFont);
    }
}

TEST(Desktop, LaunchHooksReachTheDesktop) {
    const LaunchHooks hooks = DesktopLaunchHooks();
    // Only tests that the hooks are set; calling them here would start something on the desktop.
    EXPECT_TRUE(bool(hooks.startProgram));
    EXPECT_TRUE(bool(hooks.openWithDesktop));
    // Refused before the desktop is asked: nothing is opened.
    EXPECT_FALSE(OpenInExternalBrowser(QStringLiteral("file:///etc/passwd"), QString(), hooks).ok);
}

TEST(Desktop, HideToTrayOnlyWithAWayBack) {
    struct Case {
        const char* what;
        bool trayAvailable;
        bool iconShown;
        bool minimised;
    };
    // Hiding needs both the area and the icon. With either one missing the user could not get the
    // window back, so it is minimised instead.
    const Case cases[] = {
        {"icon in the notification area: hidden", true, true, false},
        {"no icon: minimised", true, false, true},
        {"no notification area: minimised", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const bool available = c.trayAvailable;
        CTray tray(nullptr, [available] { return available; });
        if (c.iconShown) {
            tray.SetPicture(0);
            tray.AddIcon();
        }
        QWidget w;
        w.show();
        const bool hidden = HideToTray(&w, tray);
        EXPECT_EQ(hidden, !c.minimised);
        // Qt counts a minimised window as visible, so isVisible() tells a hidden window from a
        // minimised one.
        EXPECT_EQ(w.isVisible(), c.minimised);
        EXPECT_EQ(w.isMinimized(), c.minimised);
        // The way back.
        RestoreFromTray(&w);
        EXPECT_TRUE(w.isVisible());
        EXPECT_FALSE(w.isMinimized());
    }
}

