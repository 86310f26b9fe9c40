/*
 * Counts one-second ticks since the last user action and, when the limit is used up, can play a
 * sound and start the tour. Start and Tick both ask MayRun, so a setting switched off or a timer
 * button pressed meanwhile stops the count at the next tick. Hooks left empty are skipped. The
 * settings are held by reference and must outlive this object.
 */
#include "app/Reminder.h"

#include "store/Settings.h"

#include <algorithm>

namespace qv {

Reminder::Reminder(const Settings& settings, Hooks hooks, QObject* parent)
    : QObject(parent), m_settings(settings), m_hooks(std::move(hooks)) {
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &Reminder::Tick);
}

qint64 Reminder::LimitSeconds() const {
    // A limit of 0 or less (a hand-edited settings file) would start the tour a second after
    // every action: one minute is the least.
    return std::max<qint64>(1, m_settings.reminderLimit) * 60;
}

QString Reminder::CountdownText(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString Reminder::StartText(qint64 minutes) {
    return QStringLiteral("%1:00").arg(minutes, 2, 10, QLatin1Char('0'));
}

bool Reminder::MayRun() const {
    if (!m_settings.reminderEnabled || m_suspended > 0) return false;
    return !(m_hooks.timerButtonDown && m_hooks.timerButtonDown());
}

void Reminder::Start() {
    m_countdown = 0;
    if (!MayRun()) {
        Stop();
        return;
    }
    m_timer.start();
    if (m_hooks.showPanel) m_hooks.showPanel(StartText(LimitSeconds() / 60));
}

void Reminder::Stop() {
    m_timer.stop();
    if (m_hooks.showPanel) m_hooks.showPanel(kStoppedText);
}

void Reminder::Restart() {
    Stop();
    Start();
}

void Reminder::Suspend() {
    ++m_suspended;
    Stop();
}

void Reminder::Resume() {
    if (m_suspended == 0) return;
    if (--m_suspended == 0) Start();
}

void Reminder::Tick() {
    if (!IsRunning()) return;
    if (!MayRun()) {
        Stop();
        return;
    }
    // The tick in progress counts too: with a limit of one minute the first shows 00:59 and the
    // sixtieth reaches 0.
    const qint64 left = std::max<qint64>(0, LimitSeconds() - m_countdown - 1);
    if (m_hooks.showPanel) m_hooks.showPanel(CountdownText(left));
    // The count is not advanced once 0 is left, so while another operation waits the next tick
    // finds 0 again, unless a user action has reset the count.
    if (left > 0) {
        ++m_countdown;
        return;
    }
    // Nothing is started inside another operation's wait: the next tick tries again.
    if (m_hooks.otherOperationWaiting && m_hooks.otherOperationWaiting()) return;
    Fire();
}

void Reminder::Fire() {
    // Stopped first, so ticks that arrive while the sound or the tour is being started do not fire
    // again.
    Stop();
    if (m_settings.reminderAlarm && m_hooks.playSound) m_hooks.playSound(m_settings.soundReminder);
    if (m_settings.reminderTimer && m_hooks.startTour) m_hooks.startTour();
}

} // namespace qv
