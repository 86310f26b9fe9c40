#pragma once
// The task grid's commands in the main window: the single-task menu and the range menu on a
// right click, the keys the window sees before its focused control, and the mouse on the
// grid (a click on the hold column, a double-click). What a command does to the list is in
// app/TaskCommands.h; this class picks the tasks, opens the menus and redraws.
//
// Commands that belong to other windows or to the engines are hooks the program connects;
// an unset hook does nothing.
#include "app/MainWindowCommands.h"
#include "app/TaskCommands.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <functional>

class QAction;
class QKeyEvent;
class QMenu;
class QMimeData;
class QMouseEvent;
class QWidget;

namespace qv {

struct AppContext;
class FormMain;

class TaskMenus : public QObject {
    Q_OBJECT
public:
    // Installs itself on the window's grid and on the application's key events; the grid
    // selects one contiguous block of rows (the current row and the selection's end).
    TaskMenus(FormMain& form, AppContext& ctx);
    ~TaskMenus() override;

    struct Hooks {
        std::function<void(int index)> openTaskDialog;   // entry 0 and the double-click
        std::function<void(int index)> loginNow;         // entry 12
        std::function<void(int index)> showReportText;   // entry 16 (Ctrl+H)
        std::function<void(int index)> bidTest;          // entry 18
        std::function<void(int index, bool dialogs)> bidNow; // entry 20, the range's 8
        std::function<void(int index)> showBidHistory;   // entry 21
        // Ctrl+I; unset: RegisterFromClipboardText with the system clipboard, then
        // openItemDialog when an item was found.
        std::function<void()> registerFromClipboard;
        // Merges a list file with progress (the load-progress window); unset: the core's merge.
        std::function<bool(const QString& path)> mergeListFile;
        std::function<void()> openList;                  // Ctrl+O ("ファイル")
        std::function<void()> saveList;                  // Ctrl+S
        std::function<void()> saveListAs;                // Ctrl+Shift+S ("保存")
        // After a drop or Ctrl+I left an item in slot 0: the task dialog for it.
        std::function<void()> openItemDialog;
    };
    Hooks hooks;

    // The tasks selected in the grid now (current task, the selection's other end).
    TaskSelection Selection() const;
    // Whether the task menus are available: timer button up, list not empty.
    bool MenusAvailable() const;

    // A right click at a point of the grid's viewport: picks the selection by the rules and
    // opens (pops up, without waiting) the single-task or the range menu; null when none opens.
    QMenu* OpenMenuAt(const QPoint& viewportPos);
    QMenu* SingleMenu() const { return m_single; }
    QMenu* RangeMenu() const { return m_range; }
    // The entry's action of a menu by its number in the menu's table.
    QAction* SingleAction(int entry) const;
    QAction* RangeAction(int entry) const;

    // The commands (also reached by keys and menus). A single-task entry with a range
    // counterpart acts on the range when one is selected.
    void RunSingle(int entry);
    void RunRange(int entry);
    // The paste of "ClipBoard.dat" (TimerCount paused around it).
    void Paste();
    // A drop on the window or the grid: local files are list files (the first is merged into
    // the list), web addresses and text are looked up as an item; refused while touring.
    DropOutcome Drop(const QMimeData& data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildMenus();
    void PrepareSingleMenu(int index);
    bool HandleKey(QWidget* target, QKeyEvent* event);
    bool HandleGridMouse(QMouseEvent* event, bool doubleClick);
    void AfterSingle(int selectIndex);
    void AfterRange(const TaskSelection& range, bool deleted);
    void Status(const QString& text, const QString& mark);
    // While the window is busy or disabled: the status line says so and true is returned.
    bool RefusedWhileBusy();
    bool TimerDown() const;

    FormMain& m_form;
    AppContext& m_ctx;
    // Guarded: the window's children go before this object when the window is destroyed.
    QPointer<QWidget> m_viewport;
    QMenu* m_single = nullptr;
    QMenu* m_range = nullptr;
    QList<QAction*> m_singleActions;
    QList<QAction*> m_rangeActions;
};

} // namespace qv
