#pragma once
// Task-list files (".qvtask"): the binary format with its two older layouts (bytes <-> task
// records), reading and writing whole files, the names of the default, clipboard and backup
// files, and the list of files the file menu offers. The commands that work these files into
// the program's list (save, open, merge, split save, with their questions) are in
// app/TaskListCommands.h.
#include "tasks/BidTask.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace qv {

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
// The "*.qvtask" files below the task-list folder, files in folders named "バックアップ"
// left out: full paths, and the base names the file menu shows. Order: a folder's files by
// name (ignoring case), then each sub-folder's in turn, sub-folders by name.
QStringList FileMenuPaths(const StartupState& s);
// Whether a path below the task-list folder lies in a folder "バックアップ" at any depth (a
// folder's own path ends with "/"); paths outside the task-list folder never do.
bool IsInBackupFolder(const QString& taskListFolder, const QString& path);
QStringList FileMenuEntries(const StartupState& s);

} // namespace qv
