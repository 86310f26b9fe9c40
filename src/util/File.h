#pragma once
// The file utility class: path parts, whole-file text reads and writes in Shift_JIS with CR LF,
// the task-list CSV reader, folder listings and removal of old files; plus the one-line log
// append and the event-friendly wait.
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <iterator>

namespace qv {

// Shows the error box of a file that could not be opened for writing (critical, OK and
// Cancel) and tells whether the user pressed Cancel. Empty: failures are silent. The program
// passes its window's message box (FileErrorBoxOf in ports/WindowHost.h).
using FileErrorPrompt = std::function<bool(const QString& text)>;

// Outcome of an operation that opens a file. `Cancelled` means the user pressed Cancel in
// the error box, which asks to end the program; the core cannot end the process itself, so
// the caller decides.
enum class FileStatus { Ok, Failed, Cancelled };

class CsvTable;

// One column of a CsvTable: a read-only view whose cells are indexed by row. It holds no
// cells of its own, so looking at a column costs nothing whatever the table's size.
class CsvColumn {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = QString;
        using difference_type = qsizetype;
        using pointer = const QString*;
        using reference = const QString&;
        const_iterator() = default;
        const_iterator(const CsvColumn* column, qsizetype row) : m_column(column), m_row(row) {}
        const QString& operator*() const { return m_column->at(m_row); }
        const QString* operator->() const { return &m_column->at(m_row); }
        const_iterator& operator++() { ++m_row; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_row; return old; }
        bool operator==(const const_iterator& o) const { return m_row == o.m_row; }
        bool operator!=(const const_iterator& o) const { return m_row != o.m_row; }

    private:
        const CsvColumn* m_column = nullptr;
        qsizetype m_row = 0;
    };
    using iterator = const_iterator;
    using value_type = QString;
    using size_type = qsizetype;

    CsvColumn(const CsvTable& table, qsizetype column) : m_table(&table), m_column(column) {}
    qsizetype size() const; // the table's row count
    bool isEmpty() const { return size() == 0; }
    // The cell of `row`: empty beyond the end of a shorter row. The row must exist.
    const QString& at(qsizetype row) const;
    const QString& operator[](qsizetype row) const { return at(row); }
    // As at(), and empty for a row that does not exist.
    QString value(qsizetype row) const;
    QStringList toList() const;
    // Callers written for a list of cells keep working (the cells are copied then).
    operator QStringList() const { return toList(); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }
    friend bool operator==(const CsvColumn& a, const QStringList& b) { return a.toList() == b; }
    friend bool operator==(const QStringList& a, const CsvColumn& b) { return a == b.toList(); }

private:
    const CsvTable* m_table;
    qsizetype m_column;
};

// A table of cells indexed [column][row]: size() columns, each as long as the file has
// rows; a cell beyond the end of a shorter row is empty. Only the cells a row really has
// are stored (without its trailing empty ones), so the memory grows with the file and
// never with rows x widest row.
class CsvTable {
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CsvColumn;
        using difference_type = qsizetype;
        using pointer = void;
        using reference = CsvColumn;
        const_iterator() = default;
        const_iterator(const CsvTable* table, qsizetype column) : m_table(table), m_column(column) {}
        CsvColumn operator*() const { return CsvColumn(*m_table, m_column); }
        const_iterator& operator++() { ++m_column; return *this; }
        const_iterator operator++(int) { const_iterator old = *this; ++m_column; return old; }
        bool operator==(const const_iterator& o) const { return m_column == o.m_column; }
        bool operator!=(const const_iterator& o) const { return m_column != o.m_column; }

    private:
        const CsvTable* m_table = nullptr;
        qsizetype m_column = 0;
    };
    using iterator = const_iterator;
    using value_type = CsvColumn;
    using size_type = qsizetype;

    CsvTable() = default;
    // Rows as cut into fields; the width is the given one (at least the widest row).
    CsvTable(QList<QStringList> rows, qsizetype width);

    qsizetype size() const { return m_width; } // number of columns
    qsizetype count() const { return m_width; }
    bool isEmpty() const { return m_width == 0; }
    qsizetype RowCount() const { return m_width == 0 ? 0 : m_rows.size(); }
    CsvColumn operator[](qsizetype column) const { return CsvColumn(*this, column); }
    CsvColumn at(qsizetype column) const { return CsvColumn(*this, column); }
    CsvColumn first() const { return at(0); }
    CsvColumn last() const { return at(m_width - 1); }
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_width); }
    // The cell at [column][row]; empty beyond the end of a shorter row. Both must exist.
    const QString& Cell(qsizetype column, qsizetype row) const;
    // How many cells the table holds in memory (the stored ones, not width x rows).
    qsizetype CellsHeld() const;

private:
    QList<QStringList> m_rows;
    qsizetype m_width = 0;
};

class clsFile {
public:
    clsFile() = default;
    explicit clsFile(const QString& fullPath, FileErrorPrompt prompt = {})
        : m_fullPath(fullPath), m_prompt(std::move(prompt)) {}

    // Where the open-failure error box goes (none: failures are silent).
    void SetErrorPrompt(FileErrorPrompt prompt) { m_prompt = std::move(prompt); }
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
    FileErrorPrompt m_prompt;
};

// Appends one line and CR LF to the file (Shift_JIS), opening and closing it for the line.
// An empty file name means "ログ.Log" in `dataFolder`.
FileStatus AppendLogLine(const QString& file, const QString& line, const QString& dataFolder = {},
                         const FileErrorPrompt& prompt = {});

// Waits `ms` milliseconds while pending events (timers, sockets, windows) keep running.
// Without an application object there is no event loop to run, and it simply sleeps.
void WaitMs(int ms);

} // namespace qv
