#pragma once
// The reminder: warns a user who registered tasks but forgot to start the tour. While the
// setting REMINDER ENABLED is true and the timer button is up, it counts the seconds since the
// user's last action (ReminderCountdown) and shows what is left of REMINDER LIMIT minutes in
// the status bar ("mm:ss"; "--:--" while stopped). When nothing is left it stops, plays the
// reminder sound (REMINDER ALARM) and, with REMINDER TIMER, presses the timer button.
//
// The screen, the sound and the tour are reached through the hooks; the one-second timer is
// the object's own (Tick is public, so tests and the window can drive it directly).
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace qv {

struct Settings;

class Reminder : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // The panel "リマインダ".
        std::function<void(const QString& text)> showPanel;
        // The reminder sound (SOUND REMINDER), only started.
        std::function<void(const QString& path)> playSound;
        // Press the timer button and start the tour.
        std::function<void()> startTour;
        // The timer button is down (a tour runs): the reminder does not run.
        std::function<bool()> timerButtonDown;
        // Another operation waits for something (a page, a bid, a dialog): the reminder's end
        // is not acted on now but at the next tick.
        std::function<bool()> otherOperationWaiting;
    };

    static inline const QString kStoppedText = QStringLiteral("--:--");
    static constexpr int kTickMs = 1000;

    // The settings are read live (the options dialog changes them).
    Reminder(const Settings& settings, Hooks hooks, QObject* parent = nullptr);

    // Starts from the full time: the count goes to 0 and the panel shows the limit as two
    // digits and ":00". Stays stopped ("--:--") while the reminder is switched off, the timer
    // button is down or a window that suspends it is open.
    void Start();
    // Stops the count; the panel shows "--:--".
    void Stop();
    // A toolbar click: stop, then start again.
    void Restart();
    // A user action (key, grid click, web navigation, context menu): the count goes back to 0.
    void ResetCountdown() { m_countdown = 0; }
    // The options dialog, the import window and the splash window stop the reminder while
    // they are open; the last one to close starts it again. Calls nest.
    void Suspend();
    void Resume();
    bool IsSuspended() const { return m_suspended > 0; }

    // One second.
    void Tick();

    bool IsRunning() const { return m_timer.isActive(); }
    qint64 Countdown() const { return m_countdown; }
    // The limit in seconds as the reminder applies it (REMINDER LIMIT minutes, at least one).
    qint64 LimitSeconds() const;
    QTimer& Timer() { return m_timer; }

    // "mm:ss" with leading zeros (minutes beyond 99 keep all their digits); negative counts
    // as 0.
    static QString CountdownText(qint64 seconds);
    // The panel at start: the limit as two digits followed by ":00".
    static QString StartText(qint64 minutes);

private:
    bool MayRun() const;
    void Fire();

    const Settings& m_settings;
    Hooks m_hooks;
    QTimer m_timer;
    qint64 m_countdown = 0;
    int m_suspended = 0;
};

} // namespace qv
