/*
 * Keeps a tray icon with its picture, tip, menu and balloons, and turns clicks on it into signals.
 * What the icon should look like is stored whether or not it is shown, and Apply copies it to the
 * system icon. Being wanted and being visible are separate states: while the icon is wanted but
 * the desktop has no notification area, a timer tries again until AddIcon succeeds or DeleteIcon
 * withdraws the wish.
 */
#include "notify/desktop/Tray.h"

#include <QAction>
#include <QApplication>
#include <QFont>
#include <QMenu>

namespace qv {

namespace {
// While the icon should be visible but the desktop has no notification area (yet), look again
// this often: a panel restarted or started late takes the icon back by itself.
constexpr int kRetryMs = 3000;

// The limit counts UTF-16 units. With limit 5, four letters followed by a surrogate pair are cut
// to the four letters.
QString Cut(const QString& text, int limit) {
    if (text.size() <= limit) return text;
    int n = limit;
    // Never keep half of a surrogate pair.
    if (n > 0 && text.at(n - 1).isHighSurrogate()) --n;
    return text.left(n);
}
} // namespace

CTray::CTray(QObject* parent, std::function<bool()> trayAvailable)
    : QObject(parent), m_trayAvailable(std::move(trayAvailable)) {
    m_animation.setTimerType(Qt::CoarseTimer);
    connect(&m_animation, &QTimer::timeout, this, &CTray::AnimateStep);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, &CTray::RetryAdd);
}

CTray::~CTray() {
    // Receivers still connected get VisibleChanged(false) while the object is being destroyed.
    if (m_visible) DeleteIcon();
}

QIcon CTray::LampIcon(int lamp) {
    if (lamp < 0 || lamp >= kLampCount) return {};
    // The number is padded to two digits: 3 gives "lamp03.png".
    return QIcon(QStringLiteral(":/lamps/lamp%1.png").arg(lamp, 2, 10, QLatin1Char('0')));
}

// Lamps 0 to 7 run in a circle, while 8 and 9 as well as 10 and 11 alternate.
int CTray::NextLamp(int lamp) {
    if (lamp >= 0 && lamp <= 6) return lamp + 1;
    switch (lamp) {
    case 7:
        return 0;
    case 8:
        return 9;
    case 9:
        return 8;
    case 10:
        return 11;
    case 11:
        return 10;
    default:
        return lamp; // 12 stays; other pictures are left alone
    }
}

bool CTray::TrayAvailable() const {
    // A function given to the constructor replaces the question to the desktop.
    return m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool CTray::CanHide() const {
    return TrayAvailable();
}

QString CTray::DisplayTip() const {
    QString tip = m_tip;
    tip.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return tip;
}

void CTray::Apply() {
    // Before the first successful AddIcon there is nothing to update; AddIcon calls this itself
    // once the icon exists.
    if (!m_trayIcon) return;
    m_trayIcon->setIcon(m_icon);
    m_trayIcon->setToolTip(DisplayTip());
}

void CTray::SetPicture(int lamp) {
    // A number out of range leaves the current picture in place.
    if (lamp < 0 || lamp >= kLampCount) return;
    m_picture = lamp;
    m_icon = LampIcon(lamp);
    if (m_visible) Apply();
}

void CTray::SetIcon(const QIcon& icon) {
    if (icon.isNull()) {
        m_picture = kNoPicture;
        m_icon = QIcon();
    } else {
        m_picture = kOtherPicture;
        m_icon = icon;
    }
    if (m_visible) Apply();
}

void CTray::SetToolTip(const QString& text) {
    // Cut before DisplayTip shortens the line ends, so a CR LF counts as two towards the limit.
    m_tip = Cut(text, kTipLimit);
    if (m_visible) Apply();
}

bool CTray::AddIcon() {
    if (!HasPicture()) return false;
    // Noted before the availability check, because RetryAdd gives up when the icon is not wanted.
    // A false result can therefore still be followed by the icon appearing later.
    m_wanted = true;
    if (!TrayAvailable()) {
        // A running timer is not started again, as that would begin its wait anew with each call.
        if (!m_retry.isActive()) m_retry.start();
        return false;
    }
    m_retry.stop();
    if (!m_trayIcon) {
        m_trayIcon = std::make_unique<QSystemTrayIcon>();
        connect(m_trayIcon.get(), &QSystemTrayIcon::activated, this, &CTray::HandleActivation);
        // Picks up a menu that was set before the icon existed.
        if (m_menu) m_trayIcon->setContextMenu(m_menu);
    }
    Apply();
    m_trayIcon->show();
    const bool was = m_visible;
    m_visible = true;
    if (!was) Q_EMIT VisibleChanged(true);
    return true;
}

void CTray::RetryAdd() {
    if (!m_wanted || m_visible) {
        m_retry.stop();
        return;
    }
    if (TrayAvailable()) AddIcon();
}

void CTray::DeleteIcon() {
    // The wish goes first, so no retry brings the icon back. The system icon is only hidden and
    // keeps its connection and menu for the next AddIcon.
    m_wanted = false;
    m_retry.stop();
    if (m_trayIcon) m_trayIcon->hide();
    const bool was = m_visible;
    m_visible = false;
    if (was) Q_EMIT VisibleChanged(false);
}

void CTray::SetVisible(bool visible) {
    if (visible)
        AddIcon();
    else
        DeleteIcon();
}

// Each request is cut to the limits, counted and kept as the last balloon, even when no icon is
// visible; `shown` tells the difference. An unknown icon text gives a balloon without a symbol.
void CTray::ShowBalloon(const QString& icon, const QString& title, const QString& text) {
    Balloon b;
    b.icon = icon;
    b.title = Cut(title, kBalloonTitleLimit);
    b.text = Cut(text, kBalloonTextLimit);
    b.timeoutMs = kBalloonMs;
    QSystemTrayIcon::MessageIcon kind = QSystemTrayIcon::NoIcon;
    if (icon == QLatin1String("i"))
        kind = QSystemTrayIcon::Information;
    else if (icon == QLatin1String("!"))
        kind = QSystemTrayIcon::Warning;
    else if (icon == QLatin1String("x"))
        kind = QSystemTrayIcon::Critical;
    if (m_visible && m_trayIcon) {
        m_trayIcon->showMessage(b.title, b.text, kind, b.timeoutMs);
        b.shown = true;
    }
    m_lastBalloon = b;
    ++m_balloons;
}

void CTray::AnimateStep() {
    if (m_picture < 0) return;
    const int next = NextLamp(m_picture);
    // Lamp 12 is its own successor, so it causes no needless update.
    if (next != m_picture) SetPicture(next);
}

void CTray::StartAnimation(int intervalMs) {
    m_animation.start(intervalMs);
}

void CTray::StopAnimation() {
    m_animation.stop();
}

void CTray::SetMenu(QMenu* menu, QAction* defaultAction) {
    m_menu = menu;
    if (menu) {
        for (QAction* a : menu->actions()) {
            QFont f = a->font();
            // Also removes bold from a former default action; with a null default no entry is
            // bold.
            f.setBold(a == defaultAction);
            a->setFont(f);
        }
        menu->setDefaultAction(defaultAction);
    }
    if (m_trayIcon) m_trayIcon->setContextMenu(menu);
}

void CTray::HandleActivation(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        // Some notification areas report the release that ends a double click as one more
        // click: it is not a click of its own.
        if (m_sinceDoubleClick.isValid() &&
            m_sinceDoubleClick.elapsed() <= QApplication::doubleClickInterval()) {
            m_sinceDoubleClick.invalidate();
            return;
        }
        Q_EMIT Click();
        Q_EMIT RestoreRequested();
        break;
    case QSystemTrayIcon::DoubleClick:
        m_sinceDoubleClick.start();
        Q_EMIT DblClick();
        Q_EMIT RestoreRequested();
        break;
    case QSystemTrayIcon::Context:
        Q_EMIT ContextMenu();
        break;
    case QSystemTrayIcon::MiddleClick:
        Q_EMIT MiddleClick();
        break;
    default:
        break;
    }
}

} // namespace qv
