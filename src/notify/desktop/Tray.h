#pragma once
// CTray: the program's icon in the desktop's notification area, on QSystemTrayIcon. It holds
// one of the 13 lamp pictures (0-7 the monitoring animation, 8/9 a successful bid, 10/11 a
// failed bid, 12 every task finished) or another picture, a tip text and the visible flag,
// shows balloons and reports clicks as signals; the main window connects RestoreRequested to
// showing itself again.
//
// Some desktops have no notification area (GNOME without an extension, the offscreen
// platform). CanHide() is then false: the window minimises instead of hiding, so that there is
// always a way back to it. The object keeps its state either way, and shows the icon as soon
// as a notification area appears while the icon is meant to be visible.
#include "tour/TourWindow.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>

class QAction;
class QMenu;

namespace qv {

class CTray final : public QObject, public TourTray {
    Q_OBJECT
public:
    static constexpr int kLampCount = 13;
    static constexpr int kNoPicture = -1;
    static constexpr int kOtherPicture = -2;
    static constexpr int kTipLimit = 127;
    static constexpr int kBalloonTitleLimit = 63;
    static constexpr int kBalloonTextLimit = 255;
    static constexpr int kBalloonMs = 5000;

    // trayAvailable answers whether the desktop has a notification area (default:
    // QSystemTrayIcon::isSystemTrayAvailable); tests give their own.
    explicit CTray(QObject* parent = nullptr, std::function<bool()> trayAvailable = {});
    ~CTray() override;

    // The lamp picture of a number 0-12 (compiled in); a null icon for any other number.
    static QIcon LampIcon(int lamp);
    // The frame after `lamp` in the animation: 0-7 advance (7 back to 0), 8/9 and 10/11
    // alternate, 12 stays; any other value is returned unchanged.
    static int NextLamp(int lamp);

    // --- what the tour uses
    bool HasPicture() const override { return m_picture != kNoPicture; }
    // Sets lamp 0-12; other numbers are ignored. A visible icon changes at once.
    void SetPicture(int lamp) override;
    // At most 127 characters are kept. A visible icon changes at once.
    void SetToolTip(const QString& text) override;
    void Show() override { AddIcon(); }
    // icon: "" none, "i" information, "!" warning, "x" error; shown for 5 seconds.
    void ShowBalloon(const QString& icon, const QString& title, const QString& text) override;

    // --- the rest of the component
    // Any picture that is not a lamp (the animation leaves it alone).
    void SetIcon(const QIcon& icon);
    int Picture() const { return m_picture; } // lamp number, kNoPicture or kOtherPicture
    QIcon Icon() const { return m_icon; }
    QString ToolTipText() const { return m_tip; }
    // Shows the icon. False, changing nothing, while there is no picture or no notification
    // area (the icon then appears as soon as one does).
    bool AddIcon();
    void DeleteIcon();
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // True when hiding the main window leaves a way back through the icon.
    bool CanHide() const;

    // One step of the lamp animation (the main window's one-second timer, or StartAnimation).
    void AnimateStep();
    void StartAnimation(int intervalMs = 1000);
    void StopAnimation();
    bool AnimationRunning() const { return m_animation.isActive(); }

    // The icon's menu; `defaultAction` (which must be in the menu) is shown bold.
    void SetMenu(QMenu* menu, QAction* defaultAction = nullptr);

    struct Balloon {
        QString icon, title, text;
        int timeoutMs = 0;
        bool shown = false; // false when there was no visible icon to show it on
    };
    const Balloon& LastBalloon() const { return m_lastBalloon; }
    int BalloonCount() const { return m_balloons; }

    // The activation as the notification area reports it (public for tests).
    void HandleActivation(QSystemTrayIcon::ActivationReason reason);
    // The system tray icon while one exists (null without a notification area).
    QSystemTrayIcon* SystemIcon() const { return m_trayIcon.get(); }

Q_SIGNALS:
    void Click();
    void DblClick();
    // The right button (the menu is shown by the notification area itself).
    void ContextMenu();
    void MiddleClick();
    // A click or double click: the window shows itself again.
    void RestoreRequested();
    void VisibleChanged(bool visible);

private:
    bool TrayAvailable() const;
    void Apply();
    void RetryAdd();
    QString DisplayTip() const;

    std::function<bool()> m_trayAvailable;
    std::unique_ptr<QSystemTrayIcon> m_trayIcon;
    QIcon m_icon;
    int m_picture = kNoPicture;
    QString m_tip;
    bool m_visible = false;
    bool m_wanted = false; // shown as soon as a notification area appears
    QTimer m_animation;
    QTimer m_retry;
    QElapsedTimer m_sinceDoubleClick;
    Balloon m_lastBalloon;
    int m_balloons = 0;
    QMenu* m_menu = nullptr;
};

} // namespace qv
