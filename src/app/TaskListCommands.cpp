#include "app/TaskListCommands.h"

#include "app/AppContext.h"
#include "app/Lifecycle.h"
#include "ports/WindowHost.h"
#include "util/AtomicWrite.h"
#include "util/SiteIds.h"
#include "util/Trash.h"
#include "util/Wildcard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace qv {

namespace {

const QString kCorruptMessage = QStringLiteral(
    "タスクリストデータが壊れている可能性があります。大変申し訳ありませんが、タスクを再登録してください。");
const QString kTooOldMessage = QStringLiteral(
    "保存されているタスクリストのバージョンが古い為、読み込めません。タスクを再登録してください。");
const QString kNothingToSave =
    QStringLiteral("タスクが一つも設定されていないので、保存できません。");
const QString kModifiedQuestion = QStringLiteral(" は変更されています。保存しますか？");
const QString kTaskListFilter = QStringLiteral("タスクリスト(*.qvtask)|*.qvtask");

// The Rakuten shop-item host that old lists may still hold (its tasks are dropped at load).
const QString kUnsupportedRakutenShopHost = QStringLiteral("item.rakuten.co.jp");

QString CleanPath(const QString& p) { return QDir::cleanPath(QFileInfo(p).absoluteFilePath()); }

void ShowFileWriteError(AppContext& ctx, const QString& path)
{
    // Same texts as the file utility's open-for-writing failure box.
    QString text;
    if (!QFileInfo(QFileInfo(path).absolutePath()).isDir())
        text = path + QStringLiteral(" のパスが見つからないです。「書き込み時」");
    else
        text = QStringLiteral("#System Error for Write ") + path + QStringLiteral("!(75)");
    ctx.host.MessageBox(text, MsgIcon::Critical, MsgButtons::Ok);
}

// Earlier versions made the trash copy in a hidden folder ".recycle-XXXXXX" beside the list,
// which stayed there when the program was killed during a save. Such a folder holds nothing
// but a copy of the list, complete or in the middle of being written ("qt_temp.XXXXXX"); it
// is removed at the next save into that folder.
void RemoveOldRecycleFolders(const QString& listFolder)
{
    static const QRegularExpression kName(QStringLiteral("^\\.recycle-[A-Za-z0-9]{6}$"));
    const QFileInfoList found = QDir(listFolder).entryInfoList(
        {QStringLiteral(".recycle-*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& folder : found) {
        if (folder.isSymLink() || !kName.match(folder.fileName()).hasMatch())
            continue;
        const QFileInfoList content = QDir(folder.filePath())
                                          .entryInfoList(QDir::AllEntries | QDir::Hidden |
                                                         QDir::System | QDir::NoDotAndDotDot);
        bool onlyLists = true;
        for (const QFileInfo& entry : content)
            onlyLists = onlyLists && entry.isFile() && !entry.isSymLink() &&
                        (entry.fileName().endsWith(QStringLiteral(".qvtask")) ||
                         entry.fileName().startsWith(QStringLiteral("qt_temp.")));
        if (!onlyLists)
            continue;
        for (const QFileInfo& entry : content)
            QFile::remove(entry.filePath());
        QDir().rmdir(folder.filePath());
    }
}

} // namespace

bool IsQuarantined(const AppContext& ctx, const QString& path)
{
    if (path.isEmpty())
        return false;
    const QString clean = CleanPath(path);
    for (const QString& q : ctx.quarantinedTaskFiles) {
        if (CleanPath(q) == clean)
            return true;
    }
    return false;
}

QString SavePathAvoidingQuarantine(const AppContext& ctx, const QString& path)
{
    if (!IsQuarantined(ctx, path))
        return path;
    const QFileInfo fi(WithTaskListExtension(path));
    for (int n = 2;; ++n) {
        const QString candidate = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                                  QStringLiteral(" (%1).qvtask").arg(n);
        if (!QFileInfo::exists(candidate) && !IsQuarantined(ctx, candidate))
            return candidate;
    }
}

bool SaveTaskListFile(AppContext& ctx, const QString& pathIn, bool recycle)
{
    const QString path =
        WithTaskListExtension(pathIn.isEmpty() ? DefaultTaskListPath(ctx.startup) : pathIn);
    // A file that failed to load is the user's only copy of that list: never replace it.
    if (IsQuarantined(ctx, path))
        return false;
    const bool exists = QFileInfo::exists(path);
    // A copy goes to the trash while the file itself stays in place until its replacement is
    // complete. The copy is made inside the home trash, where an interrupted copy leaves
    // nothing; without a usable home trash there is no copy (the backup still gets one).
    if (recycle && exists)
        CopyToTrash(path, ctx.clock.Now());
    RemoveOldRecycleFolders(QFileInfo(path).absolutePath());

    TaskList& list = ctx.tasks;
    if (!list.HasTasks()) {
        QFile::remove(path);
    } else {
        const QByteArray bytes = EncodeTaskList(list.Tasks());
        if (!WriteFileAtomically(path, bytes)) {
            ShowFileWriteError(ctx, path);
            return false;
        }
        const QString backupDir = ctx.startup.BackupFolder();
        QDir().mkpath(backupDir);
        const QString backup = backupDir + QLatin1Char('/') + BackupFileName(ctx.clock.Now());
        if (!WriteFileAtomically(backup, bytes))
            return false;
    }
    list.SetCurrentFile(path);
    list.TakeSnapshot();
    ctx.host.UpdateCaption();
    return true;
}

void SaveTaskList(AppContext& ctx, const QString& pathIn)
{
    if (!ctx.tasks.HasTasks()) {
        ctx.host.MessageBox(kNothingToSave, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    QString path = pathIn;
    if (path.isEmpty())
        path = ctx.host.SaveFileDialog(kTaskListFilter, ctx.startup.TaskListFolder(),
                                       ctx.tasks.CurrentFile());
    if (!path.isEmpty()) {
        if (SaveTaskListFile(ctx, path, true)) {
            ctx.host.MessageBox(QStringLiteral("タスクリストを \"") + path +
                                    QStringLiteral("\" に保存しました。"),
                                MsgIcon::Information, MsgButtons::Ok);
        }
    }
    ctx.host.RefreshFileMenuList();
}

void SplitSaveTaskList(AppContext& ctx)
{
    TaskList& list = ctx.tasks;
    if (!list.HasTasks()) {
        ctx.host.MessageBox(kNothingToSave, MsgIcon::Warning, MsgButtons::Ok);
        return;
    }
    const QString path = ctx.host.SaveFileDialog(QStringLiteral("タスクファイル(*.qvtask)|*.qvtask"),
                                                 ctx.startup.TaskListFolder(), list.CurrentFile());
    const std::optional<QString> answer =
        ctx.host.InputBox(QStringLiteral("分割保存"), QStringLiteral("何分割しますか？"));
    bool numeric = false;
    const int parts = answer ? answer->trimmed().toInt(&numeric) : 0;
    if (!numeric) {
        ctx.host.MessageBox(QStringLiteral("数字を入力して下さい。"), MsgIcon::Warning, MsgButtons::Ok);
    } else if (parts <= 1) {
        ctx.host.MessageBox(QStringLiteral("2 以上の数字を入力して下さい。"), MsgIcon::Warning,
                            MsgButtons::Ok);
    } else if (parts > list.Count()) {
        ctx.host.MessageBox(QString::number(list.Count()) + QStringLiteral("以下の数字を入力して下さい。"),
                            MsgIcon::Warning, MsgButtons::Ok);
    } else if (!path.isEmpty()) {
        const QFileInfo fi(WithTaskListExtension(path));
        bool allWritten = true;
        for (int i = 0; i < parts; ++i) {
            std::vector<BidTask> part;
            for (int k = i; k < list.Count(); k += parts)
                part.push_back(list.at(k));
            const QString name = fi.path() + QLatin1Char('/') + fi.completeBaseName() +
                                 QLatin1Char('_') + QString::number(i).rightJustified(2, QLatin1Char('0')) +
                                 QStringLiteral(".qvtask");
            if (IsQuarantined(ctx, name) || !WriteTaskListFile(name, part)) {
                ShowFileWriteError(ctx, name);
                allWritten = false;
                break;
            }
        }
        if (allWritten)
            ctx.host.MessageBox(QStringLiteral("タスクリストを ") + QString::number(parts) +
                                    QStringLiteral(" 分割保存しました。"),
                                MsgIcon::Information, MsgButtons::Ok);
    }
    ctx.host.RefreshFileMenuList();
}

namespace {

enum class ListRead { Loaded, Failed, TooOld };

// Reads a list file for the program: tasks caught mid-tour are stopped, items of the shop
// host the program no longer serves are dropped. Failures show their message (a damaged
// file only when not silent).
ListRead ReadListForLoading(AppContext& ctx, const QString& path, bool silent,
                            std::vector<BidTask>& tasks)
{
    TaskFileData data = ReadTaskListFile(path);
    switch (data.status) {
    case TaskFileStatus::Ok: {
        const QString dropped = QStringLiteral("*//") + kUnsupportedRakutenShopHost + QStringLiteral("/*");
        tasks.clear();
        for (BidTask& t : data.tasks) {
            if (t.State == TaskState::Watching || t.State == TaskState::Processing)
                t.State = TaskState::Stopped;
            if (t.Site == kRakuten && LikeMatch(t.Url[0], dropped))
                continue;
            tasks.push_back(std::move(t));
        }
        return ListRead::Loaded;
    }
    case TaskFileStatus::VersionTooOld:
        ctx.host.MessageBox(kTooOldMessage, MsgIcon::Information, MsgButtons::Ok);
        return ListRead::TooOld;
    case TaskFileStatus::VersionNegative:
        return ListRead::Failed;
    case TaskFileStatus::BadMarker:
    case TaskFileStatus::Corrupt:
    case TaskFileStatus::NotAFile:
    case TaskFileStatus::TooLarge:
    case TaskFileStatus::Unreadable:
    case TaskFileStatus::Missing:
        if (!silent)
            ctx.host.MessageBox(kCorruptMessage, MsgIcon::Information, MsgButtons::Ok);
        return ListRead::Failed;
    }
    return ListRead::Failed;
}

void Quarantine(AppContext& ctx, const QString& path)
{
    if (!ctx.quarantinedTaskFiles.contains(CleanPath(path)))
        ctx.quarantinedTaskFiles << CleanPath(path);
}

// The facts of the tasks just read are refreshed from their sites, unless Shift is held.
void RefreshReadTasks(AppContext& ctx, bool refresh)
{
    if (refresh && !ctx.host.IsShiftHeld() && ctx.refreshAllTasks)
        ctx.refreshAllTasks();
}

} // namespace

bool LoadTaskListFile(AppContext& ctx, const QString& pathIn, bool refresh, bool redraw, bool silent)
{
    QString path = pathIn.isEmpty() ? DefaultTaskListPath(ctx.startup) : pathIn;
    TaskList& list = ctx.tasks;
    bool failed = false;
    if (QFileInfo::exists(path)) {
        std::vector<BidTask> tasks;
        switch (ReadListForLoading(ctx, path, silent, tasks)) {
        case ListRead::Loaded:
            list.Tasks() = std::move(tasks);
            break;
        case ListRead::TooOld:
            // The list no longer matches its file name: drop both, so no later save can
            // replace or delete the refused file as if it were this (now empty) list.
            list.Clear();
            failed = true;
            break;
        case ListRead::Failed:
            failed = true;
            break;
        }
    } else {
        path = DefaultTaskListPath(ctx.startup);
    }

    if (failed) {
        Quarantine(ctx, path);
        if (redraw)
            ctx.host.RebuildTaskGrid();
        ctx.host.UpdateCaption();
        return false;
    }

    RefreshReadTasks(ctx, refresh);
    if (redraw) {
        list.SortByEndTime(ctx.clock.Now());
        ctx.host.RebuildTaskGrid();
        ctx.host.SelectTaskRow(0);
    }
    list.SetCurrentFile(path);
    list.TakeSnapshot();
    ctx.host.UpdateCaption();
    return true;
}

bool MergeTaskListFile(AppContext& ctx, const QString& path, bool refresh, bool silent)
{
    TaskList& list = ctx.tasks;
    std::vector<BidTask> merged;
    if (path.isEmpty() || !QFileInfo::exists(path) ||
        ReadListForLoading(ctx, path, silent, merged) != ListRead::Loaded) {
        // The current list stays as it is; only the file that failed is kept from writes.
        if (!path.isEmpty() && QFileInfo::exists(path))
            Quarantine(ctx, path);
        return false;
    }
    std::vector<BidTask> previous = std::move(list.Tasks());
    list.Tasks() = std::move(merged);
    // Only the merged tasks are read again from their sites; the list's own are current.
    RefreshReadTasks(ctx, refresh);
    for (BidTask& t : previous) {
        if (list.FindTask(t.Site, t.AuctionKey) < 0)
            list.AppendTask(std::move(t));
    }
    // The file name and the snapshot stay the list's own: the next save writes the list
    // where it came from, never into the merged file.
    list.MarkModified();
    ctx.host.UpdateCaption();
    return true;
}

namespace {

// A modified list: asks whether to save it first (Yes saves with the file dialog). False when
// the user cancelled.
bool OfferToSaveModifiedList(AppContext& ctx)
{
    const TaskList& list = ctx.tasks;
    if (!list.IsModified())
        return true;
    const MsgAnswer a = ctx.host.MessageBox(QStringLiteral("タスクリスト \"") + list.CurrentFile() +
                                                QLatin1Char('"') + kModifiedQuestion,
                                            MsgIcon::Question, MsgButtons::YesNoCancel);
    if (a == MsgAnswer::Cancel)
        return false;
    if (a == MsgAnswer::Yes)
        SaveTaskList(ctx, QString());
    return true;
}

} // namespace

bool NewTaskList(AppContext& ctx)
{
    TaskList& list = ctx.tasks;
    if (!OfferToSaveModifiedList(ctx))
        return false;
    list.Clear();
    ctx.host.RebuildTaskGrid();
    ctx.host.UpdateCaption();
    return true;
}

bool CopyTasksToClipboardFile(AppContext& ctx, int first, int last)
{
    const TaskList& list = ctx.tasks;
    if (!list.HasTasks() || first < 0 || last >= list.Count() || first > last)
        return false;
    std::vector<BidTask> part(list.Tasks().begin() + first, list.Tasks().begin() + last + 1);
    return WriteTaskListFile(ClipboardFilePath(ctx.startup), part);
}

bool LoadTaskListWithProgress(AppContext& ctx, const QString& path, bool merge)
{
    TaskList& list = ctx.tasks;
    // A cancel given to an earlier splash window does not hold for this load.
    ctx.refreshCancelled = false;
    AppendSplashLine(ctx, QLatin1Char('"') + QFileInfo(path).fileName() +
                              QStringLiteral("\" を読み込みます。"));
    AppendSplashLine(ctx, kSplashRefreshText);
    const bool refreshWasRunning = ctx.host.SetDisplayRefreshRunning(false);
    bool loaded = false;
    if (merge) {
        // The one merge of the program (paste, a dropped list, "追加読込"): the list keeps its
        // own file name and counts as modified; a file that fails leaves it untouched.
        loaded = MergeTaskListFile(ctx, path, true, true);
    } else {
        // The list as it was, kept after a failed load.
        const std::vector<BidTask> before = list.Tasks();
        const std::vector<BidTask> savedBefore = list.Snapshot();
        const QString fileBefore = list.CurrentFile();
        loaded = LoadTaskListFile(ctx, path, true, false, true);
        if (!loaded) {
            list.Tasks() = before;
            list.SetSnapshot(savedBefore);
            list.SetCurrentFile(fileBefore);
        }
    }
    if (!loaded) {
        ctx.host.RebuildTaskGrid();
        ctx.host.UpdateCaption();
        AppendSplashLine(ctx, kLoadFailedText);
        ctx.host.MessageBox(kLoadFailedText, MsgIcon::Warning, MsgButtons::Ok);
        ctx.console.ShowStatusMessage(
            QLatin1Char('"') + path + QStringLiteral("\" の読込に失敗しました。"),
            QStringLiteral("×"), 5);
        ctx.host.SetDisplayRefreshRunning(refreshWasRunning);
        return false;
    }
    list.SortByEndTime(ctx.clock.Now());
    // A list loaded as it is counts as saved in its sorted order, as at start-up.
    if (!merge) list.TakeSnapshot();
    ctx.host.RebuildTaskGrid();
    AppendSplashLine(ctx, QStringLiteral("残り時間の更新をしています。"));
    if (ctx.remainingTimePass) ctx.remainingTimePass();
    ctx.host.SelectTaskRow(0);
    ctx.console.ShowStatusMessage(QStringLiteral("タスクリストを \"") + path +
                                      QStringLiteral("\" から読み込みました。"),
                                  QStringLiteral("ｉ"), 5);
    ctx.host.SetDisplayRefreshRunning(refreshWasRunning);
    return true;
}

void OpenTaskList(AppContext& ctx, const QString& source, bool merge,
                  const ListLoadWithProgress& loadWithProgress)
{
    if (!OfferToSaveModifiedList(ctx))
        return;
    const bool refreshWasRunning = ctx.host.SetDisplayRefreshRunning(false);
    const QString path =
        source.isEmpty()
            ? ctx.host.OpenFileDialog(
                  QStringLiteral("タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat"),
                  ctx.startup.TaskListFolder())
            : source;
    if (path.contains(QStringLiteral("/タスクリスト/バックアップ/"))) {
        ctx.host.MessageBox(
            QStringLiteral("バックアップフォルダから直接タスクリストを読み込むことは出来ません。\n"
                           "バックアップフォルダから別のフォルダ(例:\\タスクリスト\\)等にタスクファイルを移動してから読み込んで下さい。"),
            MsgIcon::Information, MsgButtons::Ok);
    } else if (!path.isEmpty()) {
        // The one load with progress: it sorts, rebuilds the grid, runs the remaining-time
        // pass and reports on the status line; a file that fails leaves the list as it was.
        if (loadWithProgress)
            loadWithProgress(path, merge);
        else
            LoadTaskListWithProgress(ctx, path, merge);
    }
    ctx.host.SetDisplayRefreshRunning(refreshWasRunning);
}

void OpenTaskListEntry(AppContext& ctx, int number, bool merge)
{
    // Entries are opened by their full path, so a list kept in a subfolder opens too.
    const QStringList paths = FileMenuPaths(ctx.startup);
    if (number >= 0 && number < paths.size())
        OpenTaskList(ctx, paths[number], merge);
}

} // namespace qv
