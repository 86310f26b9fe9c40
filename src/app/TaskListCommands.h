#pragma once
// The file commands of the program's task list: save (with the question for a name), save
// as, split save, open and merge (with the question whether to save a modified list first)
// through the one load with progress, new list, the clipboard file of copy and cut, and the
// load of the last list at start. They
// ask and report through the window host; the file format itself is tasks/TaskListFile.h.
#include "tasks/TaskListFile.h"

#include <QString>
#include <functional>

namespace qv {

struct AppContext;

// Whether the file failed to load in this run and so must not be replaced or deleted.
bool IsQuarantined(const AppContext& ctx, const QString& path);
// The path itself, or for a quarantined file the first free "base (n).qvtask" beside it, so
// that tasks entered after a failed load are still saved without touching the failed file.
QString SavePathAvoidingQuarantine(const AppContext& ctx, const QString& path);

// Operations on the program's list (messages through ctx.host).
bool SaveTaskListFile(AppContext& ctx, const QString& path, bool recycle);
void SaveTaskList(AppContext& ctx, const QString& path);
void SplitSaveTaskList(AppContext& ctx);
bool LoadTaskListFile(AppContext& ctx, const QString& path, bool refresh, bool redraw, bool silent);
// Merges a list file into the program's list (paste of the clipboard file, a dropped list
// file, "追加読込"): the file's tasks first (their facts refreshed when refresh is set and
// Shift is not held), then every task of the current list whose site and auction key the
// file does not hold, in the list's order. The list keeps its own file name and snapshot and
// counts as modified, so the next save never writes into the merged file. On failure (the
// message as LoadTaskListFile shows it) the list is left unchanged and false is returned.
// No sort and no redraw: the caller does both.
bool MergeTaskListFile(AppContext& ctx, const QString& path, bool refresh, bool silent);
// Returns false when the user cancelled.
bool NewTaskList(AppContext& ctx);
bool CopyTasksToClipboardFile(AppContext& ctx, int first, int last);

// Loads a task-list file into the running program with the splash window's progress lines:
// the file name in double quotes + " を読み込みます。", the refresh of its tasks, with `merge`
// the tasks of the previous list that the file does not hold appended after the loaded ones,
// the grid rebuilt, "残り時間の更新をしています。" and the remaining-time pass. After a merge
// the list keeps its own file name and saved state, so it counts as modified and the next save
// goes to its own file, not into the merged one. A file that cannot be loaded leaves the
// previous list as it was and reports kLoadFailedText. Returns whether the file was loaded.
bool LoadTaskListWithProgress(AppContext& ctx, const QString& path, bool merge);

// The open command: an empty source asks with the file dialog. The file is loaded with
// progress (LoadTaskListWithProgress of app/Lifecycle.h, or `loadWithProgress` when given: the
// splash window's load), so that open, "追加読込", a dropped list and paste load alike. With
// merge, the tasks of the current list that the file does not hold are kept after the loaded
// ones. A file that fails leaves the list as it was.
using ListLoadWithProgress = std::function<bool(const QString& path, bool merge)>;
void OpenTaskList(AppContext& ctx, const QString& source, bool merge,
                  const ListLoadWithProgress& loadWithProgress = {});
// The same for entry `number` (from 0) of the file menu's list.
void OpenTaskListEntry(AppContext& ctx, int number, bool merge);


} // namespace qv
