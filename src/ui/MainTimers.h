#pragma once
// The main window's timers besides the tour's own:
//   TimerCount (1000 ms, the grid's display refresh): while the list is not empty and the tour
//     is not running, the grid's remaining times, the end re-read of tasks that just turned
//     "終了" (Tour::RecheckEnd) and of failed re-reads whose wait is over, then the preview's
//     remaining-time label (PreviewRemainingTimeTick);
//   TimerReminder (the Reminder's own, app/Reminder.h), with the panel "リマインダ";
//   TimerStatus (1000 ms): Console::StatusTick;
//   TimerTaskTray (1000 ms): CTray::AnimateStep;
//   TimerWeb (1000 ms, once): gives the web page's body the focus after a completed page;
//   TimerMemorandum (50 ms while the hint shows): the first-registration hint.
//
// Each tick is a public function, so tests drive them without waiting.
//
// Nothing that reads the network or starts the tour runs inside another operation's wait (a
// page read, a bid, a dialog or menu: an event loop nested in the main one) or while the
// window is disabled or a tour step runs; such work waits for a later tick.
#include "app/Reminder.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

class QLabel;

namespace qv {

class Console;
class CTray;
class FormMain;
class SoundPlayer;
class TaskList;
class Tour;
struct Settings;

// The first-registration hint's pictures: 0 the arrow that bounces under the timer button,
// 1 the note beside it (drawn by tools/memorandumpictures into resources/memorandum).
QPixmap MemorandumPicture(int index);
// clang-format off
inline const QString kMemorandumToolTip = QStringLiteral("タスク登録をしただけでは自動入札されません。最後にこのタイマーボタンを押して監視状態にしてから待機して下さい。時間が来たら自動的に入札されます。全てのタスクが終了したらタイマーは停止します。もう一度押せばいつでもタイマーを停止させる事が出来ます。");
// clang-format on

class MainTimers : public QObject {
    Q_OBJECT
public:
    static constexpr int kTickMs = 1000;
    static constexpr int kMemorandumTickMs = 50;
    static constexpr int kMemorandumTicks = 160;
    // The formula's 24 px are measured from the window's top; a toolbar taller than this
    // (large pictures) moves the hint down by the difference.
    static constexpr int kMemorandumBaseToolbar = 24;

    MainTimers(FormMain& form, TaskList& tasks, Settings& settings, CTray* tray,
               QObject* parent = nullptr);
    ~MainTimers() override;

    // The program's parts the timers drive; each may be null.
    void Attach(Console* console, Tour* tour, SoundPlayer* sound);
    // The load sequence: starts TimerCount, TimerStatus, TimerTaskTray and the reminder.
    void Start();
    bool Started() const { return m_started; }

    // --- ticks
    void CountPass();
    void StatusTick();
    void TrayTick();
    void WebTick();
    void MemorandumTick();

    // --- hooks for the rest of the window
    // The timer button went down (a tour) or up: the reminder stops or starts, the hint hides.
    void OnTimerButton(bool down);
    // Web navigation, a status-text change of the web pane, an open task context menu: the
    // reminder counts from 0 again. (Keys in the window, clicks on the grid and toolbar clicks
    // are seen here already.)
    void NoteUserActivity();
    // The options dialog, the import window and the splash window stop the reminder while
    // they are open.
    void SuspendReminder() { m_reminder.Suspend(); }
    void ResumeReminder() { m_reminder.Resume(); }
    // A page completed in the web pane: `focus` (giving its body the keyboard focus) runs once
    // at the next TimerWeb tick.
    void FocusPageBodyOnNextTick(std::function<void()> focus);
    // Shows the first-registration hint and starts TimerMemorandum (the caller checks and
    // sets FLAG MEMORANDUM: NoteFirstRegistration, app/Registration.h).
    void ShowMemorandum();

    // True while another operation waits (see above).
    bool OtherOperationWaiting() const;
    // The event-loop depth the window's timers normally fire at: 1, the program's main loop.
    void SetMainLoopLevel(int level) { m_mainLoopLevel = level; }

    // --- state (tests)
    Reminder& GetReminder() { return m_reminder; }
    QTimer& StatusTimer() { return m_status; }
    QTimer& TrayTimer() { return m_tray; }
    QTimer& WebTimer() { return m_web; }
    QTimer& MemorandumTimer() { return m_memorandum; }
    bool IsMemorandumShown() const;
    int MemorandumTicks() const { return m_memorandumTick; }
    QLabel* MemorandumLabel(int index) const { return m_hint[size_t(index)]; }
    // The bouncing picture's top at tick n: (16 − (n mod 16))² ÷ 16 + 24.
    static int MemorandumTop(int tick);
    // Tasks whose end re-read waits for a tick outside another operation.
    int DeferredEndChecks() const { return int(m_deferredEnds.size()); }

Q_SIGNALS:
    // Each pass of TimerCount outside a tour: the preview sets its remaining-time label when
    // the current item has an end time.
    void PreviewRemainingTimeTick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Reminder::Hooks ReminderHooks();
    void PlaceMemorandum();
    void HideMemorandum();
    void StartTour();

    FormMain& m_form;
    TaskList& m_tasks;
    Settings& m_settings;
    CTray* m_trayIcon;
    Console* m_console = nullptr;
    Tour* m_tour = nullptr;
    SoundPlayer* m_sound = nullptr;
    Reminder m_reminder;
    QTimer m_status, m_tray, m_web, m_memorandum;
    std::function<void()> m_pageFocus;
    std::array<QLabel*, 2> m_hint{};
    int m_memorandumTick = 0;
    bool m_started = false;
    int m_mainLoopLevel = 1;
    // Site and auction key of tasks that turned "終了" while their re-read had to wait.
    std::vector<std::pair<QString, QString>> m_deferredEnds;
};

} // namespace qv
