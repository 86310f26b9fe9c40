#pragma once
// The file utility class: path parts, whole-file text reads and writes in Shift_JIS with CR LF,
// the task-list CSV reader, folder listings and removal of old files; plus the one-line log
// append and the event-friendly wait.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace qv {

class WindowHost;

// Outcome of an operation that opens a file. `Cancelled` means the user pressed Cancel in
// the error box, which asks to end the program; the core cannot end the process itself, so
// the caller decides.
enum class FileStatus { Ok, Failed, Cancelled };

// A table of cells indexed [column][row].
using CsvTable = QList<QStringList>;

class clsFile {
public:
    clsFile() = default;
    explicit clsFile(const QString& fullPath, WindowHost* host = nullptr)
        : m_fullPath(fullPath), m_host(host) {}

    // Where the open-failure error box goes (none: failures are silent).
    void SetHost(WindowHost* host) { m_host = host; }
    const QString& FullPath() const { return m_fullPath; }
    void SetFullPath(const QString& path) { m_fullPath = path; }

    // Path parts of the current path; a non-empty argument becomes the current path first.
    QString Path(const QString& path = {});     // before the last "/" ("" without one)
    QString Name(const QString& path = {});     // after the last "/"
    QString Base(const QString& path = {});     // Name without its last "." part
    QString Ext(const QString& path = {});      // after the last "." of Name ("" without one)
    QString PathBase(const QString& path = {}); // Path + "/" + Base
    QString Parent(const QString& path = {});   // name of the folder holding the file
    bool Existence(const QString& path = {});   // false for an empty path

    // All lines joined by CR LF (none after the last). Lines end at CR LF or a lone CR.
    // A missing file gives "".
    QString ReadAllText(const QString& path = {}, bool dropEmptyLines = false);
    // Lines from index `firstLine` (0 = the first line of the file) on, optionally without
    // lines that begin with "//" and without empty lines. Lines end at CR LF or a lone CR.
    QStringList ReadLines(const QString& path, int firstLine, bool skipComments, bool skipEmpty);
    // As ReadLines, but CR LF, lone CR and lone LF all end a line.
    QStringList ReadLinesMulti(const QString& path, int firstLine, bool skipComments,
                               bool skipEmpty);
    // The file as a [column][row] table of a delimiter-separated text. A missing file gives
    // an empty table.
    CsvTable OpenReadArrayCSV(const QString& path, QChar delimiter = QLatin1Char(','));

    // Replaces the file with the text and a final CR LF (Shift_JIS), never leaving it half
    // written.
    FileStatus WriteText(const QString& path, const QString& text);
    // Appends the text and CR LF (Shift_JIS).
    FileStatus AppendLine(const QString& path, const QString& line);

    // Entries of `folder` whose names match the wildcard pattern ("*", "?"; letter case
    // ignored), sorted by name: files, or with `foldersOnly` only folders. With
    // `includeSubfolders` the lists of every subfolder follow, depth first.
    QStringList ListFiles(const QString& folder, const QString& pattern, bool foldersOnly,
                          bool includeSubfolders, bool withPaths);
    // Deletes every matching file (not folder, no subfolders) in `folder` whose modification
    // time is before the start of the day `days` before `now`. Failures are ignored.
    void CleanOldFiles(const QString& folder, const QString& pattern, int days,
                       const QDateTime& now);

private:
    const QString& Use(const QString& path);
    // Error box for a file that could not be opened for writing or appending.
    FileStatus ReportOpenFailure(const QString& path, int errorNumber);
    QByteArray ReadBytes(const QString& path, bool* ok);

    QString m_fullPath;
    WindowHost* m_host = nullptr;
};

// Appends one line and CR LF to the file (Shift_JIS), opening and closing it for the line.
// An empty file name means "ログ.Log" in `dataFolder`.
FileStatus AppendLogLine(const QString& file, const QString& line, const QString& dataFolder = {},
                         WindowHost* host = nullptr);

// Waits `ms` milliseconds while pending events (timers, sockets, windows) keep running.
// Without an application object there is no event loop to run, and it simply sleeps.
void WaitMs(int ms);

} // namespace qv
