/*
 * Runs the main window's periodic work and the hint pictures that point at the timer button. The
 * grid's one-second timer calls CountPass, which updates remaining times and hands ended auctions
 * to the tour, while separate timers drive the status line, the tray icon, a delayed page focus
 * and the hint's movement. The reminder acts through hooks into this object, and user input seen
 * by the event filter resets its countdown. Attach supplies the console, tour and sound player,
 * and Start sets the regular timers going.
 */
#include "ui/MainTimers.h"

#include "report/Console.h"
#include "store/Settings.h"
#include "notify/desktop/SoundPlayer.h"
#include "notify/desktop/Tray.h"
#include "tasks/TaskList.h"
#include "tour/Tour.h"
#include "ui/FormMain.h"
#include "ui/ItemPreviewPane.h"
#include "ui/GridTask.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QThread>
#include <QToolBar>
#include <algorithm>

static void InitMemorandumResources() {
    Q_INIT_RESOURCE(memorandum);
}

namespace qv {

namespace {
const QString kTimerCaption = QStringLiteral("タイマー");
} // namespace

QPixmap MemorandumPicture(int index) {
    // The initialiser of a local static runs once, so the resource is registered before the first
    // picture is loaded and not again.
    static const bool registered = (InitMemorandumResources(), true);
    (void)registered;
    switch (index) {
    case 0: return QPixmap(QStringLiteral(":/memorandum/MEMORANDUM_ARROW.png"));
    case 1: return QPixmap(QStringLiteral(":/memorandum/MEMORANDUM_NOTE.png"));
    default: return {};
    }
}

MainTimers::MainTimers(FormMain& form, TaskList& tasks, Settings& settings, CTray* tray,
                       QObject* parent)
    : QObject(parent), m_form(form), m_tasks(tasks), m_settings(settings), m_trayIcon(tray),
      m_reminder(settings, ReminderHooks()) {
    // Replaces the grid's default refresh; CountPass therefore has to refresh the remaining times
    // itself.
    m_form.Grid().SetTimerCountPass([this] { CountPass(); });
    for (QTimer* t : {&m_status, &m_tray, &m_web}) t->setInterval(kTickMs);
    m_memorandum.setInterval(kMemorandumTickMs);
    connect(&m_status, &QTimer::timeout, this, &MainTimers::StatusTick);
    connect(&m_tray, &QTimer::timeout, this, &MainTimers::TrayTick);
    connect(&m_web, &QTimer::timeout, this, &MainTimers::WebTick);
    connect(&m_memorandum, &QTimer::timeout, this, &MainTimers::MemorandumTick);

    // The hint: two pictures over the window, near the timer button.
    for (int k = 0; k < 2; ++k) {
        // Children of the window outside its layouts, so PlaceMemorandum can move them freely.
        auto* label = new QLabel(&m_form);
        label->setObjectName(QStringLiteral("PictureMemorandum%1").arg(k));
        label->setPixmap(MemorandumPicture(k));
        label->setToolTip(kMemorandumToolTip);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->adjustSize();
        label->hide();
        m_hint[size_t(k)] = label;
    }

    // User actions that reset the reminder: keys anywhere in the window, clicks on the grid,
    // toolbar clicks (which also restart it).
    qApp->installEventFilter(this);
    if (auto* bar = m_form.findChild<QToolBar*>(QStringLiteral("TBar")))
        connect(bar, &QToolBar::actionTriggered, this, [this] { m_reminder.Restart(); });
}

Reminder::Hooks MainTimers::ReminderHooks() {
    // Only stored here; they run once the object is complete.
    Reminder::Hooks hooks;
    hooks.showPanel = [this](const QString& text) { m_form.SetReminderPanel(text); };
    hooks.playSound = [this](const QString& path) {
        if (m_sound) m_sound->PlayReminder(path);
    };
    hooks.startTour = [this] { StartTour(); };
    hooks.timerButtonDown = [this] { return m_form.Action(kTimerCaption)->isChecked(); };
    hooks.otherOperationWaiting = [this] { return OtherOperationWaiting(); };
    return hooks;
}

MainTimers::~MainTimers() {
    // The application object may already be gone when this one is destroyed.
    if (qApp) qApp->removeEventFilter(this);
}

// Each pointer may be null; the ticks and hooks check before using it.
void MainTimers::Attach(Console* console, Tour* tour, SoundPlayer* sound) {
    m_console = console;
    m_tour = tour;
    m_sound = sound;
}

void MainTimers::Start() {
    m_started = true;
    m_form.Grid().StartTimerCount();
    m_status.start();
    m_tray.start();
    m_reminder.Start();
}

bool MainTimers::OtherOperationWaiting() const {
    // A page read, a bid's waits, a dialog or a menu run an event loop inside the main one.
    if (QThread::currentThread()->loopLevel() > m_mainLoopLevel) return true;
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget()) return true;
    // Long operations disable the window (short ones make it busy); a tour step may be
    // waiting for a page.
    if (m_form.IsBusy()) return true;
    return m_tour && m_tour->InStep();
}

// While the tour runs, nothing here happens: no refresh, no end checks and no preview tick. Ends
// already collected wait for a later pass.
void MainTimers::CountPass() {
    if (!m_tasks.HasTasks()) return;
    if (m_tour && m_tour->IsRunning()) return;
    GridTask& grid = m_form.Grid();
    grid.RefreshRemainingTimes(-1);
    for (int row : grid.Model().TakeNewlyEnded()) {
        if (row >= m_tasks.Count()) continue;
        const BidTask& t = m_tasks.at(row);
        // Kept as site and key, because row numbers may change before the check can run.
        m_deferredEnds.emplace_back(t.Site, t.AuctionKey);
    }
    if (m_tour && !m_deferredEnds.empty() && !OtherOperationWaiting()) {
        // Moved to a local list first. A recheck can let events run, and a nested pass may then
        // add new ends to the member without disturbing this loop.
        const auto ends = std::move(m_deferredEnds);
        m_deferredEnds.clear();
        for (const auto& [site, key] : ends) {
            // Found again by identity: a re-read lets events run.
            const int index = m_tasks.FindTask(site, key);
            if (index >= 0) m_tour->RecheckEnd(index);
        }
    }
    // Asked again, because the rechecks above may have let another operation begin.
    if (m_tour && !OtherOperationWaiting()) m_tour->RetryDueEndChecks();
    Q_EMIT PreviewRemainingTimeTick();
}

void MainTimers::StatusTick() {
    if (m_console) m_console->StatusTick();
}

void MainTimers::TrayTick() {
    if (m_trayIcon) m_trayIcon->AnimateStep();
}

// Holds one request: a second call before the tick replaces the first and starts the interval
// again.
void MainTimers::FocusPageBodyOnNextTick(std::function<void()> focus) {
    m_pageFocus = std::move(focus);
    m_web.start();
}

void MainTimers::WebTick() {
    // The timer is stopped and the member emptied before the call, so the callback may itself
    // queue another focus without it being lost.
    m_web.stop();
    const std::function<void()> focus = std::move(m_pageFocus);
    m_pageFocus = nullptr;
    if (focus) focus();
}

// Releasing the button restarts the reminder only after Start has run, so a button set during
// start-up does not begin it early.
void MainTimers::OnTimerButton(bool down) {
    if (down) {
        m_reminder.Stop();
        HideMemorandum();
    } else if (m_started) {
        m_reminder.Start();
    }
}

void MainTimers::NoteUserActivity() {
    m_reminder.ResetCountdown();
}

void MainTimers::StartTour() {
    if (m_tour)
        m_tour->StartTour(false);
    else
        Q_EMIT m_form.TourStartRequested();
}

// Repeats every 16 ticks, rising fast and then slowing: tick 0 gives 16 * 16 / 16 + 24 = 40, tick
// 8 gives 28 and tick 15 gives 24. The double remainder keeps negative ticks in range.
int MainTimers::MemorandumTop(int tick) {
    const int k = 16 - ((tick % 16) + 16) % 16;
    return k * k / 16 + 24;
}

bool MainTimers::IsMemorandumShown() const {
    // Tests the label's own hidden state, so the hint still counts as shown while the whole window
    // is hidden.
    return !m_hint[0]->isHidden();
}

void MainTimers::ShowMemorandum() {
    m_memorandumTick = 0;
    for (QLabel* l : m_hint) {
        l->show();
        // The labels lie over other children of the window and would be covered without this.
        l->raise();
    }
    PlaceMemorandum();
    m_memorandum.start();
}

// Works out the position anew on each tick, so the hint follows changes in the layout. Without a
// button for the action, the starting values place it.
void MainTimers::PlaceMemorandum() {
    auto* bar = m_form.findChild<QToolBar*>(QStringLiteral("TBar"));
    QWidget* button = bar ? bar->widgetForAction(m_form.Action(kTimerCaption)) : nullptr;
    int centre = 60, toolbarBottom = kMemorandumBaseToolbar;
    if (button) {
        const QRect r(button->mapTo(&m_form, QPoint(0, 0)), button->size());
        centre = r.center().x();
        toolbarBottom = bar->mapTo(&m_form, QPoint(0, bar->height())).y();
    }
    // A toolbar that ends 10 pixels below the base height moves both pictures down by 10; a
    // shorter one does not move them up.
    const int shift = std::max(0, toolbarBottom - kMemorandumBaseToolbar);
    QLabel* arrow = m_hint[0];
    QLabel* note = m_hint[1];
    arrow->move(centre - arrow->width() / 2, MemorandumTop(m_memorandumTick) + shift);
    // The note beside the arrow, level with its lowest point; right of the item preview, whose
    // title and prices it would otherwise cover.
    int noteLeft = centre + arrow->width() / 2 + 4;
    const QWidget& preview = m_form.ItemPreview();
    if (preview.isVisible())
        noteLeft = std::max(noteLeft, preview.mapTo(&m_form, QPoint(preview.width(), 0)).x() + 4);
    // Uses tick 0, not the current one, so the note stands still while the arrow moves.
    note->move(noteLeft, MemorandumTop(0) + shift + 4);
}

void MainTimers::HideMemorandum() {
    m_memorandum.stop();
    for (QLabel* l : m_hint) l->hide();
}

void MainTimers::MemorandumTick() {
    ++m_memorandumTick;
    if (m_memorandumTick >= kMemorandumTicks || m_form.Action(kTimerCaption)->isChecked()) {
        HideMemorandum();
        return;
    }
    PlaceMemorandum();
}

// Installed on the application, so it sees the events of all objects. It only observes and passes
// each event on.
bool MainTimers::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress) {
        // Key events also go to objects that are not widgets, for which the cast gives null.
        auto* w = qobject_cast<QWidget*>(watched);
        if (w && w->window() == &m_form) m_reminder.ResetCountdown();
    } else if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        GridTask& grid = m_form.Grid();
        // Clicks on the rows arrive at the grid's viewport, not at the grid itself.
        if (watched == grid.viewport() || watched == &grid) m_reminder.ResetCountdown();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv
