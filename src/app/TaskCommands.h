#pragma once
// The task commands of the main window's grid, apart from the widgets: the two context menus'
// captions and enabled entries, and what each entry does to the list on one task or on a
// range, with the status messages it shows. The window carries out the redraw and the focus.
#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

struct AppContext;

// The single-task menu (22 entries, "-" a separator, entry 0 the default) and the range menu
// (9 entries, entry 0 the default), in menu order.
const QStringList& SingleTaskMenuCaptions();
const QStringList& RangeMenuCaptions();

// Single-task entries by number.
namespace SingleEntry {
enum : int {
    Details = 0, ToggleHold = 1, Delete = 3, Cut = 5, Copy = 6, Paste = 7, Browser = 9,
    ExternalBrowser = 10, Login = 12, RegisterFromClipboard = 14, ReportText = 16, BidTest = 18,
    BidNow = 20, BidHistory = 21
};
}
// Range entries by number.
namespace RangeEntry {
enum : int { Hold = 0, Release = 1, Delete = 3, Cut = 5, Copy = 6, BidNowAll = 8 };
}

// Whether a single-task entry is enabled for a task in this state: "入札テスト" and
// "今すぐ入札" are not for ended (1), bid (4) and won (5) tasks.
bool SingleEntryEnabled(int entry, int taskState);

// The tasks a command acts on: the current task and the task where the selection ends.
// A range exists when the two differ and covers both ends and everything between.
struct TaskSelection {
    int current = -1;
    int end = -1;
    bool IsRange() const { return current >= 0 && end >= 0 && current != end; }
    int Low() const { return current < end ? current : end; }
    int High() const { return current < end ? end : current; }
    int Count() const { return current < 0 ? 0 : High() - Low() + 1; }
    // Clamped to a list of n tasks; both -1 when the current task is outside it.
    TaskSelection Within(int n) const;
};

// The title in double-quote characters, as the single-task messages show it.
QString QuotedTitle(const QString& title);

// --- One task (the messages have the mark "ｉ"); false when the index is outside the list.
// ToggleHold, then "\"title\"の保留を解除しました。" or "\"title\"を保留にしました。".
bool ToggleHoldTask(AppContext& ctx, int index);
// DeleteTask with redraw, then "\"title\" を削除しました。".
bool DeleteOneTask(AppContext& ctx, int index);
// The task to the clipboard file ("ClipBoard.dat"), then DeleteTask with redraw;
// "\"title\" を切り取りました。". Nothing is deleted when the file could not be written.
bool CutOneTask(AppContext& ctx, int index);
// The task to the clipboard file; "\"title\" をコピーしました。".
bool CopyOneTask(AppContext& ctx, int index);

// --- A range (tasks visited from the higher index down); each returns the number of tasks
// acted on and shows "<count> 個のタスク…" with the mark "ｉ".
int HoldRange(AppContext& ctx, const TaskSelection& range, bool hold);
// Space on a range: any task on hold makes them all active, otherwise all go on hold.
int ToggleHoldRange(AppContext& ctx, const TaskSelection& range);
int DeleteRange(AppContext& ctx, const TaskSelection& range);
// Copy first; when the clipboard file cannot be written nothing is deleted (0).
int CutRange(AppContext& ctx, const TaskSelection& range);
int CopyRange(AppContext& ctx, const TaskSelection& range);
// Asks "選択したタスクを今すぐ一括入札します。本当に実行しますか？" (Yes / No); on Yes the
// console line "一括入札を開始します。" and bidNow for each task (without dialogs). -1 when
// the user said No.
int BidNowRange(AppContext& ctx, const TaskSelection& range,
                const std::function<void(int index)>& bidNow);

} // namespace qv

namespace qv {

// The close box's questions (other closes skip them).
enum class CloseDecision { ToTray, Cancelled, Close };
// While the timer button is down: ToTray (the tour goes on in the tray). Otherwise, with
// CONFIRM TIMER 1 and an active task in state 0, 2 or 3, the question
// "タイマーを動作させずに終了しようとしていますが、本当に終了してもよいですか？" (No
// cancels). Then a list with tasks that was never saved to a file is saved under a name asked
// for; when no name is given or the save fails, the close is cancelled so the list is not lost.
CloseDecision DecideWindowClose(AppContext& ctx, bool timerDown);
// The tray's tooltip while the tour goes on in the tray.
QString TrayWatchingTip(int watching);

} // namespace qv
