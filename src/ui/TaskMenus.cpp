#include "ui/TaskMenus.h"

#include "app/AppContext.h"
#include "app/MainWindowCommands.h"
#include "tasks/TaskListFile.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/MainTimers.h"
#include "ui/SearchBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>

namespace qv {

namespace {

const QString kTimer = QStringLiteral("タイマー");

bool Within(const QWidget* w, const QWidget* ancestor) {
    return w && ancestor && (w == ancestor || ancestor->isAncestorOf(w));
}

} // namespace

TaskMenus::TaskMenus(FormMain& form, AppContext& ctx) : QObject(&form), m_form(form), m_ctx(ctx) {
    BuildMenus();
    GridTask& grid = m_form.Grid();
    grid.setSelectionMode(QAbstractItemView::ContiguousSelection);
    grid.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&grid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { OpenMenuAt(pos); });
    m_viewport = grid.viewport();
    m_viewport->installEventFilter(this);
    // The window and the grid take drops alike (the web pane does not).
    m_viewport->setAcceptDrops(true);
    m_form.setAcceptDrops(true);
    m_form.installEventFilter(this);
    qApp->installEventFilter(this);
}

TaskMenus::~TaskMenus() {
    if (qApp) qApp->removeEventFilter(this);
}

void TaskMenus::BuildMenus() {
    m_single = new QMenu(&m_form);
    m_single->setObjectName(QStringLiteral("MenuTaskList"));
    m_range = new QMenu(&m_form);
    m_range->setObjectName(QStringLiteral("MenuTaskListRange"));
    const auto fill = [this](QMenu* menu, const QStringList& captions, QList<QAction*>& actions,
                             bool single) {
        for (int i = 0; i < captions.size(); ++i) {
            QAction* a = captions[i] == u"-" ? menu->addSeparator() : menu->addAction(captions[i]);
            actions << a;
            if (a->isSeparator()) continue;
            connect(a, &QAction::triggered, this, [this, i, single] {
                if (single) RunSingle(i);
                else RunRange(i);
            });
        }
        // The default entry, shown bold.
        menu->setDefaultAction(actions.front());
    };
    fill(m_single, SingleTaskMenuCaptions(), m_singleActions, true);
    fill(m_range, RangeMenuCaptions(), m_rangeActions, false);
}

QAction* TaskMenus::SingleAction(int entry) const { return m_singleActions.value(entry); }
QAction* TaskMenus::RangeAction(int entry) const { return m_rangeActions.value(entry); }

bool TaskMenus::TimerDown() const {
    QAction* timer = m_form.Action(kTimer);
    return timer && timer->isChecked();
}

bool TaskMenus::MenusAvailable() const { return !TimerDown() && m_ctx.tasks.HasTasks(); }

TaskSelection TaskMenus::Selection() const {
    const GridTask& grid = m_form.Grid();
    const std::vector<int> rows = grid.SelectedTaskRows();
    const QModelIndex currentIndex = grid.selectionModel()->currentIndex();
    TaskSelection s;
    if (rows.empty()) return s;
    const int current = currentIndex.isValid() ? currentIndex.row() : rows.front();
    if (current < rows.front() || current > rows.back()) {
        // The current row left the block (a click elsewhere that selected nothing): the block.
        s.current = rows.front();
        s.end = rows.back();
    } else {
        s.current = current;
        s.end = current == rows.front() ? rows.back() : rows.front();
    }
    return s.Within(m_ctx.tasks.Count());
}

void TaskMenus::PrepareSingleMenu(int index) {
    const int state = m_ctx.tasks.at(index).State;
    for (int i = 0; i < m_singleActions.size(); ++i)
        if (!m_singleActions[i]->isSeparator())
            m_singleActions[i]->setEnabled(SingleEntryEnabled(i, state));
}

QMenu* TaskMenus::OpenMenuAt(const QPoint& viewportPos) {
    if (!MenusAvailable() || m_form.IsBusy()) return nullptr;
    GridTask& grid = m_form.Grid();
    const QModelIndex cell = grid.indexAt(viewportPos);
    if (!cell.isValid() || cell.row() >= m_ctx.tasks.Count()) return nullptr;
    const int row = cell.row();
    const TaskSelection s = Selection();
    QMenu* menu = nullptr;
    if (!s.IsRange() || row < s.Low() || row > s.High()) {
        grid.SelectTaskRows(row);
        PrepareSingleMenu(row);
        menu = m_single;
    } else {
        menu = m_range;
    }
    menu->popup(grid.viewport()->mapToGlobal(viewportPos));
    return menu;
}

void TaskMenus::Status(const QString& text, const QString& mark) {
    m_ctx.console.ShowStatusMessage(text, mark, 5);
}

void TaskMenus::AfterSingle(int selectIndex) {
    GridTask& grid = m_form.Grid();
    grid.RebuildTaskGrid();
    if (m_ctx.tasks.HasTasks()) grid.SelectTaskRows(std::min(selectIndex, m_ctx.tasks.Count() - 1));
    if (grid.isVisible()) grid.setFocus(Qt::OtherFocusReason);
}

void TaskMenus::AfterRange(const TaskSelection& range, bool deleted) {
    GridTask& grid = m_form.Grid();
    grid.RebuildTaskGrid();
    if (m_ctx.tasks.HasTasks()) {
        if (deleted) // the selection collapses to the current row
            grid.SelectTaskRows(std::min(range.current, m_ctx.tasks.Count() - 1));
        else
            grid.SelectTaskRows(range.current, range.end);
    }
    if (grid.isVisible()) grid.setFocus(Qt::OtherFocusReason);
}

bool TaskMenus::RefusedWhileBusy() {
    if (!m_form.IsBusy()) return false;
    Status(QStringLiteral("データ更新中は操作できません。"), QStringLiteral("！"));
    return true;
}

void TaskMenus::RunSingle(int entry) {
    if (!m_ctx.tasks.HasTasks() || RefusedWhileBusy()) return;
    const TaskSelection s = Selection();
    if (s.current < 0) return; // a current row outside the list does nothing
    const int index = s.current;
    // Entries with a range counterpart act on the range.
    if (s.IsRange()) {
        switch (entry) {
        case SingleEntry::ToggleHold:
            ToggleHoldRange(m_ctx, s);
            AfterRange(s, false);
            return;
        case SingleEntry::Delete: return RunRange(RangeEntry::Delete);
        case SingleEntry::Cut: return RunRange(RangeEntry::Cut);
        case SingleEntry::Copy: return RunRange(RangeEntry::Copy);
        default: break;
        }
    }
    const BidTask& task = m_ctx.tasks.at(index);
    switch (entry) {
    case SingleEntry::Details:
        if (hooks.openTaskDialog) {
            m_form.setEnabled(false);
            hooks.openTaskDialog(index);
            m_form.setEnabled(true);
        }
        break;
    case SingleEntry::ToggleHold:
        if (ToggleHoldTask(m_ctx, index)) {
            m_form.Grid().RenderTaskRow(index, true);
            m_form.Grid().setFocus(Qt::OtherFocusReason);
        }
        break;
    case SingleEntry::Delete:
        if (DeleteOneTask(m_ctx, index)) AfterSingle(index);
        break;
    case SingleEntry::Cut:
        if (CutOneTask(m_ctx, index)) AfterSingle(index);
        break;
    case SingleEntry::Copy: CopyOneTask(m_ctx, index); break;
    case SingleEntry::Paste:
    case SingleEntry::RegisterFromClipboard:
        // The entry's key command is the paste of the copied tasks (Ctrl+V); Ctrl+I itself
        // registers from the clipboard text.
        Paste();
        break;
    case SingleEntry::Browser:
        if (IsWebPageAddress(task.Url[1])) {
            m_form.ShowConsole(false);
            Q_EMIT m_form.NavigateRequested(task.Url[1]);
        }
        break;
    case SingleEntry::ExternalBrowser:
        if (IsWebPageAddress(task.Url[1])) Q_EMIT m_form.ExternalPageRequested(task.Url[1]);
        break;
    case SingleEntry::Login:
        if (hooks.loginNow) hooks.loginNow(index);
        break;
    case SingleEntry::ReportText:
        if (hooks.showReportText) hooks.showReportText(index);
        break;
    case SingleEntry::BidTest:
        if (SingleEntryEnabled(entry, task.State) && hooks.bidTest) hooks.bidTest(index);
        break;
    case SingleEntry::BidNow:
        if (SingleEntryEnabled(entry, task.State) && hooks.bidNow) hooks.bidNow(index, true);
        break;
    case SingleEntry::BidHistory:
        m_form.ShowConsole(false);
        if (hooks.showBidHistory) hooks.showBidHistory(index);
        break;
    default: break;
    }
}

void TaskMenus::RunRange(int entry) {
    if (RefusedWhileBusy()) return;
    const TaskSelection s = Selection();
    if (s.current < 0) return;
    switch (entry) {
    case RangeEntry::Hold: HoldRange(m_ctx, s, true); break;
    case RangeEntry::Release: HoldRange(m_ctx, s, false); break;
    case RangeEntry::Delete: DeleteRange(m_ctx, s); return AfterRange(s, true);
    case RangeEntry::Cut:
        if (CutRange(m_ctx, s) > 0) return AfterRange(s, true);
        break;
    case RangeEntry::Copy: CopyRange(m_ctx, s); break;
    case RangeEntry::BidNowAll:
        BidNowRange(m_ctx, s, [this](int i) {
            if (hooks.bidNow) hooks.bidNow(i, false);
        });
        break;
    default: return;
    }
    AfterRange(s, false);
}

void TaskMenus::Paste() {
    const bool wasRunning = m_form.Grid().SetDisplayRefreshRunning(false);
    MergeListFile merge;
    if (hooks.mergeListFile) merge = hooks.mergeListFile;
    const PasteOutcome outcome = PasteTasks(m_ctx, merge);
    if (outcome == PasteOutcome::Pasted) {
        m_form.Grid().RebuildTaskGrid();
        m_form.Grid().SelectTaskRows(0);
    }
    if (wasRunning) m_form.Grid().SetDisplayRefreshRunning(true);
}

DropOutcome TaskMenus::Drop(const QMimeData& data) {
    const DropDecision decision =
        ClassifyDrop(data.hasUrls() ? data.urls() : QList<QUrl>(), data.text(), m_ctx.siteHosts);
    const DropOutcome outcome = HandleDrop(m_ctx, decision, TimerDown());
    if (outcome == DropOutcome::ListOpened) {
        m_form.Grid().RebuildTaskGrid();
    } else if (outcome == DropOutcome::ItemFound && hooks.openItemDialog) {
        m_form.setEnabled(false);
        hooks.openItemDialog();
        m_form.setEnabled(true);
    }
    return outcome;
}

bool TaskMenus::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!m_viewport) return false; // the window is going away
    if ((watched == m_viewport || watched == &m_form) &&
        (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop)) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QMimeData* data = drop->mimeData();
        if (!data || !(data->hasUrls() || data->hasText())) return false;
        drop->acceptProposedAction();
        if (type == QEvent::Drop) Drop(*data);
        return true;
    }
    if (watched == m_viewport) {
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
            m_form.Timers().GetReminder().ResetCountdown();
            return HandleGridMouse(static_cast<QMouseEvent*>(event),
                                   type == QEvent::MouseButtonDblClick);
        }
        return false;
    }
    if (type != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* target = static_cast<QWidget*>(watched);
    if (target->window() != &m_form) return false;
    // A key travels from the focused control up to its parents: it is seen once, at the start.
    QWidget* focus = QApplication::focusWidget();
    if (focus && target != focus) return false;
    return HandleKey(target, static_cast<QKeyEvent*>(event));
}

bool TaskMenus::HandleGridMouse(QMouseEvent* event, bool doubleClick) {
    if (event->button() != Qt::LeftButton) return false;
    // Busy: a click only selects (the hold column's toggle waits, as a double click does).
    if (m_form.IsBusy() && (doubleClick || event->modifiers() == Qt::NoModifier)) {
        const QModelIndex cell = m_form.Grid().indexAt(event->position().toPoint());
        if (doubleClick || (cell.isValid() && cell.column() == GridColumn::Hold)) return true;
    }
    GridTask& grid = m_form.Grid();
    const QModelIndex cell = grid.indexAt(event->position().toPoint());
    if (!cell.isValid() || cell.row() >= m_ctx.tasks.Count()) return false;
    const int index = cell.row();
    if (doubleClick) {
        if (!TimerDown()) {
            grid.SelectTaskRows(index);
            RunSingle(SingleEntry::Details);
        } else {
            const QString& url = m_ctx.tasks.at(index).Url[1];
            if (IsWebPageAddress(url)) Q_EMIT m_form.ExternalPageRequested(url);
        }
        return true;
    }
    if (cell.column() == GridColumn::Hold && event->modifiers() == Qt::NoModifier) {
        if (TimerDown()) {
            Status(QStringLiteral("監視中はタスク操作はできません。"), QStringLiteral("！"));
            return true;
        }
        grid.SelectTaskRows(index);
        RunSingle(SingleEntry::ToggleHold);
        return true;
    }
    return false;
}

bool TaskMenus::HandleKey(QWidget* target, QKeyEvent* event) {
    m_form.Timers().GetReminder().ResetCountdown();
    const int key = event->key();
    if (key == Qt::Key_Escape) { // the tour stops at its next step; nothing else
        m_form.RequestTourStop();
        return true;
    }
    if (key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
        key == Qt::Key_Meta)
        return false;
    if (TimerDown()) {
        Status(QStringLiteral("監視中はタスク操作はできません。"), QStringLiteral("！"));
        return true;
    }
    if (m_form.IsBusy()) {
        Status(QStringLiteral("データ更新中は操作できません。"), QStringLiteral("！"));
        return true;
    }
    // The web pane takes its keys; the search box and the console only their own Ctrl+A.
    if (Within(target, m_form.WebPane()) || Within(target, m_form.SearchBoxWidget()) ||
        Within(target, m_form.ConsolePane()))
        return false;
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    GridTask& grid = m_form.Grid();
    const bool gridFocus = Within(target, &grid);
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key == Qt::Key_S) {
        if (hooks.saveListAs) hooks.saveListAs();
        return true;
    }
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_A:
            if (grid.isVisible() && m_ctx.tasks.HasTasks())
                grid.SelectTaskRows(0, m_ctx.tasks.Count() - 1);
            return true;
        case Qt::Key_C: RunSingle(SingleEntry::Copy); return true;
        case Qt::Key_X: RunSingle(SingleEntry::Cut); return true;
        case Qt::Key_V: Paste(); return true;
        case Qt::Key_I:
            if (hooks.registerFromClipboard) {
                hooks.registerFromClipboard();
            } else if (RegisterFromClipboardText(m_ctx, QGuiApplication::clipboard()->text()) &&
                       hooks.openItemDialog) {
                m_form.setEnabled(false);
                hooks.openItemDialog();
                m_form.setEnabled(true);
            }
            return true;
        case Qt::Key_O:
            if (hooks.openList) hooks.openList();
            return true;
        case Qt::Key_S:
            if (hooks.saveList) hooks.saveList();
            return true;
        case Qt::Key_H:
            if (gridFocus) RunSingle(SingleEntry::ReportText);
            return gridFocus;
        case Qt::Key_N:
            if (gridFocus) RunSingle(SingleEntry::ExternalBrowser);
            return gridFocus;
        case Qt::Key_T:
            if (gridFocus) RunSingle(SingleEntry::Browser);
            return gridFocus;
        default: return false;
        }
    }
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Space) {
            RunSingle(SingleEntry::ToggleHold);
            return true;
        }
        if (key == Qt::Key_Delete) {
            RunSingle(SingleEntry::Delete);
            return true;
        }
    }
    return false;
}

} // namespace qv
