#pragma once
// Task-list files (".qvtask"): the binary format with its two older layouts, save with
// automatic backup, split save, load with optional merge, the clipboard file.
#include "tasks/BidTask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

struct AppContext;
struct StartupState;

constexpr char kTaskFileMarker[] = "QuorvinT";
constexpr qint16 kTaskFileMajor = 3;
constexpr qint16 kTaskFileMinor = 7;
constexpr qint16 kTaskFileRevision = 0;
constexpr int kTaskFileHeaderSize = 18;

// The largest file read as a task list; anything larger is refused as damaged before it is
// read. A record is 70 bytes of numbers and nine texts with 2-byte lengths. The longest
// texts the sites hand out keep a record well under 1 KiB: a Yahoo! title is at most 65
// full-width characters (130 bytes), an item address and its affiliate form about 100 bytes
// each, account, seller, location and options a few dozen. Fifty thousand such tasks, five
// times the 10,000 of the benchmark and more than a tour could ever watch (it refreshes at
// most one task a second, each again within five minutes), come to under 50 MiB; 64 MiB
// leaves room above that and keeps a hostile file from being taken into memory.
constexpr qint64 kMaxTaskListFileBytes = 64LL * 1024 * 1024;

enum class TaskFileStatus {
    Ok,
    Missing,        // no such file
    Unreadable,     // exists but cannot be read
    NotAFile,       // a folder, device, pipe or socket: never opened for reading
    TooLarge,       // larger than kMaxTaskListFileBytes: damaged
    BadMarker,      // not a task-list file
    VersionNegative,// version below 0: nothing is read
    VersionTooOld,  // version 0 ... 10300: refused
    Corrupt,        // negative count, or shorter than its count announces
};

enum class TaskFileLayout { Current, OldA, OldB, None };

struct TaskFileData {
    TaskFileStatus status = TaskFileStatus::Ok;
    int version = 0;
    TaskFileLayout layout = TaskFileLayout::None;
    std::vector<BidTask> tasks;
};

// Combined version number, computed in 16-bit arithmetic with wrap-around.
qint16 CombinedTaskFileVersion(qint16 major, qint16 minor, qint16 revision);
TaskFileLayout LayoutForVersion(int version);

// Pure codec. Strings longer than the format can hold (65535 bytes) are cut at a character.
QByteArray EncodeTaskList(const std::vector<BidTask>& tasks);
TaskFileData DecodeTaskList(const QByteArray& bytes);
// Reads and decodes the file: only a regular file of at most kMaxTaskListFileBytes is read,
// and the check never blocks (a pipe named like a list is refused at once).
TaskFileData ReadTaskListFile(const QString& path);
// Writes marker, version, count and records through a temporary file (old file kept on failure).
bool WriteTaskListFile(const QString& path, const std::vector<BidTask>& tasks, QString* error = nullptr);

QString WithTaskListExtension(const QString& path); // folder/base + ".qvtask"
QString BackupFileName(const QDateTime& saveTime);  // "yyyymmdd-MMnnss.qvtask" (MM = month)
QString DefaultTaskListPath(const StartupState& s); // data folder + "/TaskList.qvtask"
QString ClipboardFilePath(const StartupState& s);   // data folder + "/ClipBoard.dat"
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

// The open command: an empty source asks with the file dialog. With merge, the tasks of the
// current list that the file does not hold are kept after the loaded ones.
void OpenTaskList(AppContext& ctx, const QString& source, bool merge);
// The same for entry `number` (from 0) of the file menu's list.
void OpenTaskListEntry(AppContext& ctx, int number, bool merge);

// The "*.qvtask" files below the task-list folder, files in folders named "バックアップ"
// left out: full paths, and the base names the file menu shows. Order: a folder's files by
// name (ignoring case), then each sub-folder's in turn, sub-folders by name.
QStringList FileMenuPaths(const StartupState& s);
// Whether a path below the task-list folder lies in a folder "バックアップ" at any depth (a
// folder's own path ends with "/"); paths outside the task-list folder never do.
bool IsInBackupFolder(const QString& taskListFolder, const QString& path);
QStringList FileMenuEntries(const StartupState& s);

} // namespace qv
