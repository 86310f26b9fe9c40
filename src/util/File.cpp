/*
 * Turns Shift_JIS files into lines, joined text or a CSV table, writes text back with CR LF, lists
 * and prunes folders, and waits without blocking events. The readers share one path: Use settles
 * the current path, ReadBytes loads the file, SplitLines cuts the decoded text and FilterLines or
 * the CSV cutter shapes the result. Because Use stores any non-empty argument, a call with a path
 * also changes what later calls without one refer to. Failed opens go through ReportOpenFailure,
 * whose optional prompt decides between Failed and Cancelled. Listing and pruning take their
 * folder as an argument and leave the current path alone.
 */
#include "util/File.h"

#include "util/AtomicWrite.h"
#include "util/Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include "util/Fiber.h"
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

// Error numbers shown in the open-failure box.
constexpr int kErrPathNotFound = 76;
constexpr int kErrAccess = 75;

const QString kCrLf = QStringLiteral("\r\n");

// Splits at CR LF and lone CR, and also at lone LF when `lfToo`. A break at the very end
// only ends the last line (no empty line after it).
QStringList SplitLines(const QString& text, bool lfToo) {
    // With lfToo false a lone LF stays inside its line as an ordinary character. Two breaks in a
    // row give an empty line: "a", CR LF, CR LF, "b" becomes "a", "", "b".
    QStringList lines;
    QString current;
    const qsizetype n = text.size();
    bool endedWithBreak = false;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            // Steps over the LF of a CR LF pair, which would otherwise end a second, empty line or
            // land at the start of the next one.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
        } else if (!(lfToo && c == QLatin1Char('\n'))) {
            current.append(c);
            endedWithBreak = false;
            continue;
        }
        lines << current;
        current.clear();
        endedWithBreak = true;
    }
    // Stores a last line that has no break after it. The second test matters only for empty text,
    // which gives no lines at all rather than one empty line.
    if (!endedWithBreak && !(lines.isEmpty() && current.isEmpty())) lines << current;
    return lines;
}

// firstLine counts lines as they stand in the file, before comments and empty lines are dropped; a
// negative value starts at the first line.
QStringList FilterLines(const QStringList& all, int firstLine, bool skipComments, bool skipEmpty) {
    QStringList out;
    for (qsizetype i = std::max(0, firstLine); i < all.size(); ++i) {
        const QString& line = all.at(i);
        if (skipComments && line.startsWith(QStringLiteral("//"))) continue;
        if (skipEmpty && line.isEmpty()) continue;
        out << line;
    }
    return out;
}

// Tells the two failures apart after the fact: if the folder that should hold the file exists, the
// file itself was refused, otherwise the path is wrong.
int ErrorNumberFor(const QString& path) {
    return QFileInfo(QFileInfo(path).absolutePath()).isDir() ? kErrAccess : kErrPathNotFound;
}

// Wildcard file-name match with letter case ignored ("*" any run, "?" one character).
QRegularExpression NamePattern(const QString& pattern) {
    const QString p = pattern.isEmpty() ? QStringLiteral("*") : pattern;
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(
                                  p, QRegularExpression::UnanchoredWildcardConversion),
                              QRegularExpression::CaseInsensitiveOption);
}

// The pattern is converted without anchors, so a match must start at 0 and also span the whole
// name. "*.log" finds only 5 of the 9 characters of "a.log.bak", so that name is refused.
bool NameMatches(const QRegularExpression& re, const QString& name) {
    const auto m = re.match(name, 0, QRegularExpression::NormalMatch,
                            QRegularExpression::AnchorAtOffsetMatchOption);
    return m.hasMatch() && m.capturedLength() == name.size();
}

// Field cutting of one CSV row: splits at delimiters outside double quotes; every double
// quote opens or closes a quoted stretch, so a doubled one keeps a quoted field going.
QStringList CutCsvRow(const QString& row, QChar delimiter) {
    // Quotes stay in the fields for UnquoteCsvField to remove: a,"b,c",d gives a then "b,c" then
    // d. A quote that is never closed makes the rest of the row one field.
    QStringList fields;
    QString current;
    bool quoted = false;
    for (const QChar c : row) {
        if (c == QLatin1Char('"')) quoted = !quoted;
        if (c == delimiter && !quoted) {
            fields << current;
            current.clear();
            continue;
        }
        current.append(c);
    }
    fields << current;
    return fields;
}

QString UnquoteCsvField(const QString& field) {
    // The size test keeps a single quote character from counting as both the opening and the
    // closing one. Blanks outside the quotes leave the field as it is.
    if (field.size() >= 2 && field.startsWith(QLatin1Char('"')) &&
        field.endsWith(QLatin1Char('"'))) {
        QString inner = field.mid(1, field.size() - 2);
        inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
        return inner;
    }
    return field;
}

} // namespace

CsvTable::CsvTable(QList<QStringList> rows, qsizetype width) : m_rows(std::move(rows)) {
    for (QStringList& fields : m_rows) {
        // Trailing empty cells read as empty anyway: keeping them would let a row of commas
        // hold a cell per comma for nothing.
        while (!fields.isEmpty() && fields.last().isEmpty()) fields.removeLast();
        fields.squeeze();
        // The width passed in was counted before the trimming, so a row "a,,," still makes four
        // columns while holding one cell.
        width = std::max(width, fields.size());
    }
    m_width = width;
}

const QString& CsvTable::Cell(qsizetype column, qsizetype row) const {
    // Static, so that a reference to it can be returned for a cell that is not stored.
    static const QString kEmpty;
    Q_ASSERT(column >= 0 && column < m_width && row >= 0 && row < m_rows.size());
    const QStringList& fields = m_rows.at(row);
    return column < fields.size() ? fields.at(column) : kEmpty;
}

qsizetype CsvTable::CellsHeld() const {
    qsizetype n = 0;
    for (const QStringList& fields : m_rows) n += fields.size();
    return n;
}

// A column only points at its table, so the table must outlive it, and so must any reference taken
// through at().
qsizetype CsvColumn::size() const { return m_table->RowCount(); }

const QString& CsvColumn::at(qsizetype row) const { return m_table->Cell(m_column, row); }

// Returns a copy, unlike at(), so that a row out of range can give an empty string.
QString CsvColumn::value(qsizetype row) const {
    return row >= 0 && row < size() ? at(row) : QString();
}

QStringList CsvColumn::toList() const {
    QStringList out;
    out.reserve(size());
    for (qsizetype r = 0; r < size(); ++r) out << at(r);
    return out;
}

// Returns a reference to the stored path, not a copy: a later call with another path changes what
// an earlier reference shows.
const QString& clsFile::Use(const QString& path) {
    if (!path.isEmpty()) m_fullPath = path;
    return m_fullPath;
}

QString clsFile::Path(const QString& path) {
    const QString& p = Use(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash);
}

QString clsFile::Name(const QString& path) {
    const QString& p = Use(path);
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and the whole path is the name.
    return p.mid(p.lastIndexOf(QLatin1Char('/')) + 1);
}

QString clsFile::Base(const QString& path) {
    const QString name = Name(path);
    // Only the last dot counts: "a.tar.gz" gives "a.tar", and ".profile" gives an empty base.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

QString clsFile::Ext(const QString& path) {
    // Taken from the name only: a dot in a folder name is not an extension.
    const QString name = Name(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

QString clsFile::PathBase(const QString& path) {
    Use(path);
    const QString folder = Path();
    // Path() is empty both for "a.txt" and for "/a.txt". The leading slash tells them apart,
    // giving "a" and "/a".
    return folder.isEmpty() && !m_fullPath.startsWith(QLatin1Char('/'))
               ? Base()
               : folder + QLatin1Char('/') + Base();
}

QString clsFile::Parent(const QString& path) {
    Use(path);
    const QString folder = Path();
    return folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1);
}

bool clsFile::Existence(const QString& path) {
    const QString& p = Use(path);
    return !p.isEmpty() && QFileInfo::exists(p);
}

QByteArray clsFile::ReadBytes(const QString& path, bool* ok) {
    *ok = false;
    // A missing file or a folder ends here without a box; only a file that exists but cannot be
    // opened is reported. ok separates these cases from a file that is merely empty.
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        // Reading shows the same box; Cancel and OK both end in an empty result here.
        ReportOpenFailure(path, kErrAccess);
        return {};
    }
    *ok = true;
    return f.readAll();
}

QString clsFile::ReadAllText(const QString& path, bool dropEmptyLines) {
    bool ok = false;
    const QByteArray bytes = ReadBytes(Use(path), &ok);
    // Joining also normalises the breaks: "a", CR, "b", CR comes back as "a", CR LF, "b".
    return FilterLines(SplitLines(FromShiftJis(bytes), false), 0, false, dropEmptyLines)
        .join(kCrLf);
}

QStringList clsFile::ReadLines(const QString& path, int firstLine, bool skipComments,
                               bool skipEmpty) {
    bool ok = false;
    const QByteArray bytes = ReadBytes(Use(path), &ok);
    return FilterLines(SplitLines(FromShiftJis(bytes), false), firstLine, skipComments, skipEmpty);
}

QStringList clsFile::ReadLinesMulti(const QString& path, int firstLine, bool skipComments,
                                    bool skipEmpty) {
    bool ok = false;
    const QByteArray bytes = ReadBytes(Use(path), &ok);
    return FilterLines(SplitLines(FromShiftJis(bytes), true), firstLine, skipComments, skipEmpty);
}

CsvTable clsFile::OpenReadArrayCSV(const QString& path, QChar delimiter) {
    bool ok = false;
    const QByteArray bytes = ReadBytes(Use(path), &ok);
    if (!ok) return {};

    // A final line break only ends the last line; one empty line after it is ignored too.
    QStringList rows = SplitLines(FromShiftJis(bytes), true);
    // SplitLines has already absorbed the last break, so an empty last row means the file ended
    // with two. Just one such row is dropped; further empty rows stay. Testing the raw bytes works
    // because CR and LF are never the second byte of a Shift_JIS character.
    const bool endsWithBreak = bytes.endsWith('\n') || bytes.endsWith('\r');
    if (endsWithBreak && !rows.isEmpty() && rows.last().isEmpty()) rows.removeLast();

    qsizetype width = 0;
    QList<QStringList> cut;
    cut.reserve(rows.size());
    for (QString& row : rows) {
        // Counts delimiters inside quotes too, so this is an upper bound: a,"b,c" counts 3 but
        // cuts into 2 cells, and the third reads as empty.
        width = std::max(width, row.count(delimiter) + 1);
        QStringList fields;
        if (!row.contains(delimiter)) {
            // Only a row without any delimiter is trimmed. An empty row still adds an entry, so
            // row numbers keep following the file.
            fields << row.trimmed();
        } else {
            if (row.startsWith(delimiter)) row.prepend(QStringLiteral("\"\""));
            fields = CutCsvRow(row, delimiter);
        }
        row.clear(); // the row's text is no longer needed once it is cut
        // Unquoting has to come after the cut, which needs the quotes to tell a delimiter in the
        // data from a separator.
        for (QString& field : fields) field = UnquoteCsvField(field);
        cut << std::move(fields);
    }
    return CsvTable(std::move(cut), width);
}

FileStatus clsFile::ReportOpenFailure(const QString& path, int errorNumber) {
    // Without a prompt nobody can cancel, so the result is Failed.
    if (!m_prompt) return FileStatus::Failed;
    QString text;
    if (errorNumber == kErrPathNotFound)
        text = path + QStringLiteral(" のパスが見つからないです。「書き込み時」");
    else
        text = QStringLiteral("#System Error for Write ") + path + QStringLiteral("!(") +
               QString::number(errorNumber) + QLatin1Char(')');
    return m_prompt(text) ? FileStatus::Cancelled : FileStatus::Failed;
}

FileStatus clsFile::WriteText(const QString& path, const QString& text) {
    const QString& p = Use(path);
    // The CR LF is added even when the text already ends with one.
    if (WriteFileAtomically(p, ToShiftJis(text + kCrLf))) return FileStatus::Ok;
    return ReportOpenFailure(p, ErrorNumberFor(p));
}

FileStatus clsFile::AppendLine(const QString& path, const QString& line) {
    const QString& p = Use(path);
    QFile f(p);
    // Append mode creates a missing file, but not a missing folder.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return ReportOpenFailure(p, ErrorNumberFor(p));
    const QByteArray bytes = ToShiftJis(line + kCrLf);
    // The file did open, so a short write is reported as an access error without looking at the
    // folder.
    if (f.write(bytes) != bytes.size()) return ReportOpenFailure(p, kErrAccess);
    return FileStatus::Ok;
}

QStringList clsFile::ListFiles(const QString& folder, const QString& pattern, bool foldersOnly,
                               bool includeSubfolders, bool withPaths) {
    QStringList out;
    QDir dir(folder);
    // The empty name is tested separately because QDir takes it as the current directory, which
    // exists.
    if (folder.isEmpty() || !dir.exists()) return out;
    const QRegularExpression re = NamePattern(pattern);
    const QDir::Filters kind = foldersOnly ? QDir::Dirs : QDir::Files;
    // Hidden entries (dot names) are left out, as a plain directory listing leaves them out.
    const QFileInfoList entries = dir.entryInfoList(kind | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        if (NameMatches(re, fi.fileName())) out << (withPaths ? fi.filePath() : fi.fileName());
    }
    if (includeSubfolders) {
        // Subfolders are listed again without the pattern, since one whose own name does not match
        // may still hold entries that do.
        const QFileInfoList subs = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& sub : subs) {
            if (sub.isSymLink()) continue; // a link back up the tree would never end
            out << ListFiles(sub.filePath(), pattern, foldersOnly, true, withPaths);
        }
    }
    return out;
}

void clsFile::CleanOldFiles(const QString& folder, const QString& pattern, int days,
                            const QDateTime& now) {
    // The limit is a midnight: with days 7 and now the 10th at 15:00 it is the 3rd at 00:00. A
    // file changed exactly then is kept.
    const QDateTime limit(now.date().addDays(-days), QTime(0, 0));
    for (const QString& path : ListFiles(folder, pattern, false, false, true)) {
        if (QFileInfo(path).lastModified() < limit) QFile::remove(path);
    }
}

FileStatus AppendLogLine(const QString& file, const QString& line, const QString& dataFolder,
                         const FileErrorPrompt& prompt) {
    const QString path = file.isEmpty() ? dataFolder + QStringLiteral("/ログ.Log") : file;
    // A clsFile of its own for each call, so no caller's current path changes.
    clsFile f(path, prompt);
    return f.AppendLine(path, line);
}

void WaitMs(int ms) {
    // Returns at once, without letting pending events run.
    if (ms <= 0) return;
    if (!QCoreApplication::instance()) {
        QThread::msleep(static_cast<unsigned long>(ms));
        return;
    }
    EventWait loop;
    // The timer can fire only once events run, so its quit cannot come before exec and be lost.
    // With the wait as receiver, leaving early destroys it and the timer then calls nothing.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &EventWait::quit);
    // On a fiber this suspends only that fiber, and throws FiberCancelled if it is cancelled.
    // Elsewhere the application quitting can end the wait before the time is up.
    loop.exec();
}

} // namespace qv
