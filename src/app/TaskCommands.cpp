#include "app/TaskCommands.h"

#include "app/AppContext.h"
#include "ports/WindowHost.h"
#include "app/TaskListCommands.h"

#include <algorithm>

namespace qv {

namespace {

const QString kInfo = QStringLiteral("ｉ");

void Status(AppContext& ctx, const QString& text) {
    ctx.console.ShowStatusMessage(text, kInfo, 5);
}

bool Valid(const AppContext& ctx, int index) {
    return index >= 0 && index < ctx.tasks.Count();
}

// Only High() is compared with the count: with both ends non-negative, Low() is inside whenever
// High() is. An unset end (-1) is refused, and equal ends pass as a range of one task.
bool ValidRange(const AppContext& ctx, const TaskSelection& r) {
    return r.current >= 0 && r.end >= 0 && r.High() < ctx.tasks.Count();
}

} // namespace

// The position in this list is the entry number, separators included: 削除 stands at 3, the value of
// SingleEntry::Delete. Adding, removing or moving a line means changing the SingleEntry numbers
// too.
const QStringList& SingleTaskMenuCaptions() {
    static const QStringList captions = {
        QStringLiteral("詳細確認 [DblClick]"),
        QStringLiteral("保留切替 [Space]"),
        QStringLiteral("-"),
        QStringLiteral("削除 [Delete]"),
        QStringLiteral("-"),
        QStringLiteral("切り取り [Ctrl + X]"),
        QStringLiteral("コピー [Ctrl + C]"),
        QStringLiteral("貼り付け [Ctrl + V]"),
        QStringLiteral("-"),
        QStringLiteral("ブラウザ表示 [Ctrl + T]"),
        QStringLiteral("外部ブラウザ表示 [Ctrl + N]"),
        QStringLiteral("-"),
        QStringLiteral("このタスクのアカウントでログイン"),
        QStringLiteral("-"),
        QStringLiteral("クリップボードからペーストしてタスク登録 [Ctrl + I]"),
        QStringLiteral("-"),
        QStringLiteral("報告用テキスト表示 [Ctrl + H]"),
        QStringLiteral("-"),
        QStringLiteral("入札テスト"),
        QStringLiteral("-"),
        QStringLiteral("今すぐ入札"),
        QStringLiteral("入札を確認"),
    };
    return captions;
}

const QStringList& RangeMenuCaptions() {
    static const QStringList captions = {
        QStringLiteral("保留にする [Space]"),
        QStringLiteral("保留解除する [Space]"),
        QStringLiteral("-"),
        QStringLiteral("削除 [Delete]"),
        QStringLiteral("-"),
        QStringLiteral("選択タスクを切り取り [Ctrl + X]"),
        QStringLiteral("選択タスクをコピー [Ctrl + C]"),
        QStringLiteral("-"),
        QStringLiteral("今すぐ一括入札"),
    };
    return captions;
}

bool SingleEntryEnabled(int entry, int taskState) {
    if (entry == SingleEntry::BidTest || entry == SingleEntry::BidNow)
        return taskState != 1 && taskState != 4 && taskState != 5;
    return true;
}

TaskSelection TaskSelection::Within(int n) const {
    // This also covers an empty list: with n = 0 no current task passes, so the clamp below never
    // gets an upper bound of -1, for which std::clamp is undefined.
    if (current < 0 || current >= n) return {};
    TaskSelection r = *this;
    // An unset end collapses to the current task, and an end past the list moves to its last task.
    // With n = 5 and current 2, end 9 gives 2 to 4 and end -1 gives 2 to 2.
    r.end = std::clamp(end < 0 ? current : end, 0, n - 1);
    return r;
}

QString QuotedTitle(const QString& title) {
    return QLatin1Char('"') + title + QLatin1Char('"');
}

bool ToggleHoldTask(AppContext& ctx, int index) {
    if (!Valid(ctx, index)) return false;
    ctx.tasks.ToggleHold(index);
    // Read after the toggle, so Enabled is the new state and picks the matching message.
    const BidTask& t = ctx.tasks.at(index);
    Status(ctx, QuotedTitle(t.Title) + (t.Enabled ? QStringLiteral("の保留を解除しました。")
                                                  : QStringLiteral("を保留にしました。")));
    return true;
}

bool DeleteOneTask(AppContext& ctx, int index) {
    if (!Valid(ctx, index)) return false;
    // Copied before the deletion, because afterwards the index no longer names this task.
    const QString title = ctx.tasks.at(index).Title;
    ctx.tasks.DeleteTask(index, true);
    Status(ctx, QuotedTitle(title) + QStringLiteral(" を削除しました。"));
    return true;
}

bool CutOneTask(AppContext& ctx, int index) {
    if (!Valid(ctx, index)) return false;
    const QString title = ctx.tasks.at(index).Title;
    // A task whose copy could not be written stays in the list.
    if (!CopyTasksToClipboardFile(ctx, index, index)) return false;
    ctx.tasks.DeleteTask(index, true);
    Status(ctx, QuotedTitle(title) + QStringLiteral(" を切り取りました。"));
    return true;
}

bool CopyOneTask(AppContext& ctx, int index) {
    if (!Valid(ctx, index)) return false;
    if (!CopyTasksToClipboardFile(ctx, index, index)) return false;
    Status(ctx, QuotedTitle(ctx.tasks.at(index).Title) + QStringLiteral(" をコピーしました。"));
    return true;
}

int HoldRange(AppContext& ctx, const TaskSelection& range, bool hold) {
    if (!ValidRange(ctx, range)) return 0;
    int count = 0;
    for (int i = range.High(); i >= range.Low(); --i) {
        // Sets the flag outright instead of toggling it, so tasks already in the wanted state keep
        // it and are still counted.
        ctx.tasks.at(i).Enabled = !hold;
        ++count;
    }
    Status(ctx, QString::number(count) + (hold ? QStringLiteral(" 個のタスクを保留にしました。")
                                               : QStringLiteral(" 個のタスクの保留を解除しました。")));
    return count;
}

int ToggleHoldRange(AppContext& ctx, const TaskSelection& range) {
    if (!ValidRange(ctx, range)) return 0;
    bool anyOnHold = false;
    for (int i = range.High(); i >= range.Low(); --i)
        anyOnHold = anyOnHold || !ctx.tasks.at(i).Enabled;
    // One held task is enough to release the whole range: held, active, active becomes all active,
    // and the next call puts all three on hold.
    return HoldRange(ctx, range, !anyOnHold);
}

int DeleteRange(AppContext& ctx, const TaskSelection& range) {
    if (!ValidRange(ctx, range)) return 0;
    int count = 0;
    for (int i = range.High(); i >= range.Low(); --i) {
        // For a range of 2 to 4, removing 4 and then 3 leaves task 2 at its index; going upwards
        // would hit the wrong tasks. Passing false leaves the redraw to the window.
        ctx.tasks.DeleteTask(i, false);
        ++count;
    }
    Status(ctx, QString::number(count) + QStringLiteral(" 個のタスクを削除しました。"));
    return count;
}

int CutRange(AppContext& ctx, const TaskSelection& range) {
    if (!ValidRange(ctx, range)) return 0;
    if (!CopyTasksToClipboardFile(ctx, range.Low(), range.High())) return 0;
    int count = 0;
    for (int i = range.High(); i >= range.Low(); --i) {
        ctx.tasks.DeleteTask(i, false);
        ++count;
    }
    Status(ctx, QString::number(count) + QStringLiteral(" 個のタスクを切り取りました。"));
    return count;
}

int CopyRange(AppContext& ctx, const TaskSelection& range) {
    if (!ValidRange(ctx, range)) return 0;
    if (!CopyTasksToClipboardFile(ctx, range.Low(), range.High())) return 0;
    const int count = range.Count();
    Status(ctx, QString::number(count) + QStringLiteral(" 個のタスクをコピーしました。"));
    return count;
}

int BidNowRange(AppContext& ctx, const TaskSelection& range,
                const std::function<void(int index)>& bidNow) {
    if (!ValidRange(ctx, range)) return 0;
    if (ctx.host.MessageBox(QStringLiteral("選択したタスクを今すぐ一括入札します。本当に実行しますか？"),
                            MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
        return -1;
    ctx.console.WriteConsoleLine(QStringLiteral("一括入札を開始します。"));
    int count = 0;
    // A bid may change the list (a won task, a refresh); indexes past its end are skipped.
    for (int i = range.High(); i >= range.Low(); --i) {
        // With six tasks and a range of 3 to 5, if the bid on 5 leaves four tasks, index 4 is
        // skipped and 3 is still bid on. The count is then 2, as skipped indexes are left out.
        if (i >= ctx.tasks.Count()) continue;
        if (bidNow) bidNow(i);
        ++count;
    }
    Status(ctx, QString::number(count) + QStringLiteral(" 個のタスクに入札しました。"));
    return count;
}

} // namespace qv

namespace qv {

QString TrayWatchingTip(int watching) {
    return QStringLiteral("Quorvin[入札タイマー作動中] ") + QString::number(watching) +
           QStringLiteral(" 個の入札タスクを監視中。");
}

CloseDecision DecideWindowClose(AppContext& ctx, bool timerDown) {
    if (timerDown) return CloseDecision::ToTray;
    if (ctx.settings.confirmTimer == 1) {
        bool waiting = false;
        for (const BidTask& t : ctx.tasks.Tasks())
            waiting = waiting || (t.Enabled && IsStartable(t.State));
        if (waiting &&
            ctx.host.MessageBox(
                QStringLiteral("タイマーを動作させずに終了しようとしていますが、本当に終了してもよいですか？"),
                MsgIcon::Question, MsgButtons::YesNo) != MsgAnswer::Yes)
            return CloseDecision::Cancelled;
    }
    if (ctx.tasks.HasTasks() && ctx.tasks.CurrentFile().isEmpty()) {
        SaveTaskList(ctx, QString());
        // Success is judged by CurrentFile: if it is still empty after the save, the tasks are in
        // no file and closing would lose them.
        if (ctx.tasks.CurrentFile().isEmpty()) return CloseDecision::Cancelled;
    }
    return CloseDecision::Close;
}

} // namespace qv
