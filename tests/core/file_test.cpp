#include "ports/HeadlessHost.h"
#include "util/Codec.h"
#include "util/File.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <gtest/gtest.h>
#include <optional>

using namespace qv;
using qvtest::ReadAll;
using qvtest::TempDir;
using qvtest::WriteAll;

namespace {

// The ASSERT macros need a void function and return only from this helper, so a failure here is
// recorded but the calling test goes on.
void SetModified(const QString& path, const QDateTime& when) {
    QFile f(path);
    // setFileTime works only on an open file. ReadWrite is used because it leaves the content in
    // place, where WriteOnly alone would truncate it.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(when, QFileDevice::FileModificationTime));
}

// Row-major view of a [column][row] table, easier to compare with the file's text.
QList<QStringList> Rows(const CsvTable& table) {
    QList<QStringList> rows;
    // The row count comes from the first column alone, and column.at(r) must not run past the end
    // of a shorter one, so callers compare the column lengths first. The empty check keeps first()
    // from being called on a table without columns.
    const qsizetype rowCount = table.isEmpty() ? 0 : table.first().size();
    for (qsizetype r = 0; r < rowCount; ++r) {
        QStringList row;
        for (const QStringList& column : table)
            row << column.at(r);
        rows << row;
    }
    return rows;
}

} // namespace

TEST(FilePathParts, SplitsPathsIntoTheirParts) {
    struct Case {
        // path is what stands before the last slash, name what follows it. base and ext split name
        // at its last dot, so archive.tar.gz gives archive.tar and gz. pathBase is the full path
        // without the extension, and parent is the last folder name within path. A trailing slash
        // leaves name, base and ext empty while parent is still "folder".
        QString full, path, name, base, ext, pathBase, parent;
    };
    const Case cases[] = {
        {"/home/u/data/list.qvtask", "/home/u/data", "list.qvtask", "list", "qvtask",
         "/home/u/data/list", "data"},
        {"/home/u/archive.tar.gz", "/home/u", "archive.tar.gz", "archive.tar", "gz",
         "/home/u/archive.tar", "u"},
        // A dot in a folder name is not an extension.
        {"/home/u/my.folder/README", "/home/u/my.folder", "README", "README", "",
         "/home/u/my.folder/README", "my.folder"},
        {"noslash.txt", "", "noslash.txt", "noslash", "txt", "noslash", ""},
        {"/top.ini", "", "top.ini", "top", "ini", "/top", ""},
        {"/データ/タスクリスト/一覧.qvtask", "/データ/タスクリスト", "一覧.qvtask", "一覧",
         "qvtask", "/データ/タスクリスト/一覧", "タスクリスト"},
        {"/home/u/folder/", "/home/u/folder", "", "", "", "/home/u/folder/", "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.full.toStdString());
        // A fresh object for each case, since a path given to one call stays current for later
        // ones and could hide a mistake in the next case.
        clsFile f;
        EXPECT_EQ(f.Path(c.full), c.path);
        EXPECT_EQ(f.Name(c.full), c.name);
        EXPECT_EQ(f.Base(c.full), c.base);
        EXPECT_EQ(f.Ext(c.full), c.ext);
        EXPECT_EQ(f.PathBase(c.full), c.pathBase);
        EXPECT_EQ(f.Parent(c.full), c.parent);
    }
}

TEST(FilePathParts, GivenPathBecomesCurrentAndExistenceChecksIt) {
    TempDir dir;
    const QString file = dir.file("ある.txt");
    WriteAll(file, "x");
    clsFile f;
    EXPECT_FALSE(f.Existence()); // empty path
    EXPECT_FALSE(f.Existence(QString()));
    // This call also sets the current path. The next two checks pass no argument and depend on it,
    // so they must stay after this line and before another path is given.
    EXPECT_EQ(f.Name(file), "ある.txt");
    EXPECT_EQ(f.Ext(), "txt"); // the path given before is still current
    EXPECT_TRUE(f.Existence());
    EXPECT_TRUE(f.Existence(dir.path())); // folders count
    EXPECT_FALSE(f.Existence(dir.file("missing.txt")));
}

TEST(FileRead, WholeTextAndLinesFollowTheLineRules) {
    TempDir dir;
    const QString file = dir.file("lines.txt");
    // Shift_JIS; CR LF, an empty line, a comment, a lone CR and a lone LF.
    WriteAll(file, ToShiftJis(QStringLiteral("あ\r\n\r\n// 注記\r\nb\rc\nd\r\n")));
    clsFile f;
    // Each kind of break, lone CR and lone LF included, comes back as CR LF, and the break at the
    // very end is dropped.
    EXPECT_EQ(f.ReadAllText(file), QStringLiteral("あ\r\n\r\n// 注記\r\nb\r\nc\nd"));
    // The flag removes empty lines only; the comment line stays.
    EXPECT_EQ(f.ReadAllText(file, true), QStringLiteral("あ\r\n// 注記\r\nb\r\nc\nd"));

    // ReadLines ends a line at CR LF or a lone CR but not at a lone LF, so "c\nd" remains one
    // entry. The number is the count of lines to skip from the top.
    EXPECT_EQ(f.ReadLines(file, 0, false, false), QStringList({"あ", "", "// 注記", "b", "c\nd"}));
    // With both flags set, the empty line and the // line are left out as well.
    EXPECT_EQ(f.ReadLines(file, 1, true, true), QStringList({"b", "c\nd"}));
    // ReadLinesMulti also ends a line at a lone LF, which is why c and d are separate here.
    EXPECT_EQ(f.ReadLinesMulti(file, 0, true, true), QStringList({"あ", "b", "c", "d"}));
    // The file has six lines by this method's count: あ, the empty one, the comment, b, c and d.
    // Skipping four leaves the last two.
    EXPECT_EQ(f.ReadLinesMulti(file, 4, false, false), QStringList({"c", "d"}));
    EXPECT_TRUE(f.ReadLines(file, 99, false, false).isEmpty());
}

TEST(FileRead, MissingFileGivesEmptyResultsWithoutAnErrorBox) {
    TempDir dir;
    HeadlessHost host;
    clsFile f(dir.file("none.txt"), FileErrorBoxOf(&host));
    EXPECT_EQ(f.ReadAllText(), QString());
    EXPECT_TRUE(f.ReadLines(dir.file("none.txt"), 0, false, false).isEmpty());
    EXPECT_TRUE(f.OpenReadArrayCSV(dir.file("none.csv")).isEmpty());
    EXPECT_TRUE(host.messages.empty());
}

TEST(FileCsv, ReadsRowsIntoColumnsByTheRules) {
    struct Case {
        const char* name;
        QString text;
        // Each row is padded to the table width, which is the largest number of delimiters in a
        // line plus one. The first case has four commas, one of them inside quotes, so five cells
        // are expected and the fifth is empty.
        QList<QStringList> rows; // expected, row-major
    };
    const QList<Case> cases = {
        {"quoted delimiter and doubled quotes",
         "a,\"b,c\",\"say \"\"hi\"\"\",d",
         // Every comma counts for the width, even the quoted one.
         {{"a", "b,c", "say \"hi\"", "d", ""}}},
        {"leading comma is an empty first field", ",x,y", {{"", "x", "y"}}},
        {"row without commas is one trimmed field",
         "h1,h2\r\n  only one  \r\n",
         {{"h1", "h2"}, {"only one", ""}}},
        {"unquoted fields keep their spaces", " a , b ", {{" a ", " b "}}},
        {"text after a closing quote stays in the field", "\"ab\"c,\"d\"", {{"\"ab\"c", "d"}}},
        {"one empty line after the final break is ignored",
         "a,b\r\nc,d\r\n\r\n",
         {{"a", "b"}, {"c", "d"}}},
        {"a second empty line is a row", "a,b\r\n\r\n\r\n", {{"a", "b"}, {"", ""}}},
        {"inner empty lines are rows", "a,b\r\n\r\nc,d", {{"a", "b"}, {"", ""}, {"c", "d"}}},
        {"lone LF and lone CR end lines", "a,b\nc,d\re,f", {{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"shorter rows are padded",
         "a,b,c,d\r\ne\r\nf,g\r\n",
         {{"a", "b", "c", "d"}, {"e", "", "", ""}, {"f", "g", "", ""}}},
        {"japanese text",
         "タイトル,価格\r\n\"ｱｲｳ、\"\"漢字\"\"\",1500\r\n",
         {{"タイトル", "価格"}, {"ｱｲｳ、\"漢字\"", "1500"}}},
        {"empty file", "", {}},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("t.csv");
        // The same file is reused, so the text of each case replaces that of the case before.
        WriteAll(path, ToShiftJis(c.text));
        clsFile f;
        const CsvTable table = f.OpenReadArrayCSV(path);
        // Must come before Rows, which reads every column as far as the first one reaches. For the
        // empty file the table has no columns, the loop does nothing, and Rows gives an empty
        // list.
        for (const QStringList& column : table)
            ASSERT_EQ(column.size(), c.rows.size());
        EXPECT_EQ(Rows(table), c.rows);
    }
}

TEST(FileCsv, OtherDelimiterAndColumnIndexing) {
    TempDir dir;
    const QString path = dir.file("tab.txt");
    WriteAll(path, "k1\tk2\r\nv1\t\"x\ty\"\r\n");
    clsFile f;
    const CsvTable t = f.OpenReadArrayCSV(path, QLatin1Char('\t'));
    // The second line holds two tabs, one separating and one quoted, hence 2 + 1 = 3 columns
    // although no row has a third value.
    ASSERT_EQ(t.size(), 3); // the quoted tab counts for the width
    EXPECT_EQ(t[0], QStringList({"k1", "v1"}));
    EXPECT_EQ(t[1], QStringList({"k2", "x\ty"}));
    EXPECT_EQ(t[2], QStringList({"", ""}));
}

TEST(FileCsv, MemoryGrowsWithTheFileNotWithRowsTimesItsWidestRow) {
    // 48 KB: a row of 16,000 commas, 16,000 empty lines, and a last row as wide as the
    // first. A table of every column for every row would hold 256 million cells (about 6 GB).
    constexpr qsizetype n = 16000;
    // Row 0 has n + 1 fields, the next n rows are empty and the last row has n + 1 fields again,
    // so the table is 16,001 columns by 16,002 rows. The text is 3n + 5 = 48,005 bytes. Even with
    // one cell kept for each empty line, the fields number 16,001 + 16,000 + 16,001 = 48,002,
    // which fits the limit checked at the end.
    QByteArray text = "a" + QByteArray(n, ',') + "\n";
    text += QByteArray(n, '\n');
    text += QByteArray(n, ',') + "b\r\n";
    TempDir dir;
    const QString path = dir.file("wide.csv");
    WriteAll(path, text);

    clsFile f;
    const CsvTable table = f.OpenReadArrayCSV(path);
    // The shape callers rely on: [column][row], every column as long as the file has rows,
    // cells beyond a shorter row empty.
    ASSERT_EQ(table.size(), n + 1);
    ASSERT_EQ(table.RowCount(), n + 2);
    EXPECT_EQ(table[0].size(), n + 2);
    EXPECT_EQ(table[n].size(), n + 2);
    EXPECT_EQ(table[0][0], "a");
    EXPECT_EQ(table[n][n + 1], "b");
    EXPECT_EQ(table[n][0], "");
    EXPECT_EQ(table[0][n + 1], "");
    EXPECT_EQ(table[n / 2][n / 2], "");
    EXPECT_EQ(table[1].value(n + 2), ""); // beyond the last row
    // Memory grows with the file: no more cells held than the file has bytes.
    EXPECT_LE(table.CellsHeld(), text.size());
}

TEST(FileWrite, ReplacesTheFileWithShiftJisTextAndFinalCrLf) {
    TempDir dir;
    const QString path = dir.file("out.txt");
    // The old content is longer on purpose: a write that did not truncate would leave its tail
    // behind the new text.
    WriteAll(path, "old content that is longer than the new one");
    clsFile f;
    EXPECT_EQ(f.WriteText(path, QStringLiteral("一行目\r\n二行目")), FileStatus::Ok);
    EXPECT_EQ(ReadAll(path), ToShiftJis(QStringLiteral("一行目\r\n二行目\r\n")));
    // A null text still writes its closing line break, so the file ends up with two bytes, not
    // none.
    EXPECT_EQ(f.WriteText(path, QString()), FileStatus::Ok);
    EXPECT_EQ(ReadAll(path), QByteArray("\r\n"));
}

TEST(FileWrite, FailureToOpenShowsTheErrorBoxAndReportsCancel) {
    TempDir dir;
    HeadlessHost host;
    const QString path = dir.file("no/such/folder/out.txt");
    clsFile f(path, FileErrorBoxOf(&host));

    host.answers.push_back(MsgAnswer::Ok);
    EXPECT_EQ(f.WriteText(path, "x"), FileStatus::Failed);
    host.answers.push_back(MsgAnswer::Cancel);
    EXPECT_EQ(f.AppendLine(path, "x"), FileStatus::Cancelled);

    ASSERT_EQ(host.messages.size(), 2u);
    for (const auto& m : host.messages) {
        EXPECT_EQ(m.text, path + QStringLiteral(" のパスが見つからないです。「書き込み時」"));
        EXPECT_EQ(m.icon, MsgIcon::Critical);
        EXPECT_EQ(m.buttons, MsgButtons::OkCancel);
    }
    EXPECT_FALSE(QFile::exists(path));
}

TEST(FileWrite, OtherFailuresNameThePathAndErrorNumber) {
    TempDir dir;
    HeadlessHost host;
    // The target is an existing folder: the folder above exists, yet the file cannot be
    // opened.
    const QString path = dir.file("taken");
    QDir().mkpath(path);
    clsFile f(path, FileErrorBoxOf(&host));
    EXPECT_EQ(f.AppendLine(path, "x"), FileStatus::Failed);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].text,
              QStringLiteral("#System Error for Write ") + path + QStringLiteral("!(75)"));
}

TEST(AppendLogLine, AppendsShiftJisLinesAndDefaultsToTheLogInTheDataFolder) {
    TempDir dir;
    const QString path = dir.file("a.log");
    EXPECT_EQ(AppendLogLine(path, QStringLiteral("一")), FileStatus::Ok);
    // A null line is not skipped: it appends a bare CR LF, seen as the empty middle line below.
    EXPECT_EQ(AppendLogLine(path, QString()), FileStatus::Ok);
    EXPECT_EQ(AppendLogLine(path, QStringLiteral("three")), FileStatus::Ok);
    EXPECT_EQ(ReadAll(path), ToShiftJis(QStringLiteral("一\r\n\r\nthree\r\n")));

    // With an empty path the third argument names the folder, and the log file in it has a fixed
    // name.
    EXPECT_EQ(AppendLogLine(QString(), QStringLiteral("既定"), dir.path()), FileStatus::Ok);
    EXPECT_EQ(ReadAll(dir.file("ログ.Log")), ToShiftJis(QStringLiteral("既定\r\n")));
}

TEST(FileList, MatchesPatternsFoldersAndSubfoldersDepthFirst) {
    TempDir dir;
    const QString root = dir.path();
    for (const char* f : {"a.txt", "b.TXT", "c.log", "sub1/d.txt", "sub1/deep/e.txt", "sub2/f.txt",
                          "sub2/g.log", ".hidden.txt", ".cache/h.txt"})
        WriteAll(root + "/" + QString::fromUtf8(f), "x");
    clsFile f;

    // Matching ignores case, so b.TXT is found, while names starting with a dot are left out.
    EXPECT_EQ(f.ListFiles(root, "*.txt", false, false, false), QStringList({"a.txt", "b.TXT"}));
    // A folder's own files come first, then each subfolder is finished before the next begins:
    // e.txt from sub1/deep precedes f.txt from sub2.
    EXPECT_EQ(f.ListFiles(root, "*.txt", false, true, false),
              QStringList({"a.txt", "b.TXT", "d.txt", "e.txt", "f.txt"}));
    EXPECT_EQ(f.ListFiles(root, "*.txt", false, true, true),
              QStringList({root + "/a.txt", root + "/b.TXT", root + "/sub1/d.txt",
                           root + "/sub1/deep/e.txt", root + "/sub2/f.txt"}));
    EXPECT_EQ(f.ListFiles(root, "?.log", false, true, false), QStringList({"c.log", "g.log"}));
    EXPECT_EQ(f.ListFiles(root, "*", true, false, false), QStringList({"sub1", "sub2"}));
    // When folders are listed, the matches of one level still come before those found deeper, so
    // deep follows sub2 although it lies in sub1.
    EXPECT_EQ(f.ListFiles(root, "*", true, true, false), QStringList({"sub1", "sub2", "deep"}));
    EXPECT_TRUE(f.ListFiles(root + "/missing", "*", false, true, false).isEmpty());
}

TEST(FileClean, DeletesOnlyMatchingFilesOlderThanTheDayLimit) {
    TempDir dir;
    const QString root = dir.path();
    // The current time is passed in, so the outcome does not depend on the day the test runs.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    struct Entry {
        const char* name;
        QDateTime modified;
        bool kept;
    };
    // Seven days back from 14 December starts at 7 December 00:00.
    const Entry entries[] = {
        {"old.log", QDateTime(QDate(2026, 12, 6), QTime(23, 59, 59)), false},
        {"older.LOG", QDateTime(QDate(2025, 1, 1), QTime(0, 0)), false},
        {"edge.log", QDateTime(QDate(2026, 12, 7), QTime(0, 0)), true},
        {"new.log", QDateTime(QDate(2026, 12, 13), QTime(8, 0)), true},
        {"old.txt", QDateTime(QDate(2026, 1, 1), QTime(0, 0)), true},
        {"sub/old.log", QDateTime(QDate(2026, 1, 1), QTime(0, 0)), true},
    };
    for (const Entry& e : entries) {
        const QString p = root + "/" + QString::fromUtf8(e.name);
        WriteAll(p, "x");
        // Has to follow WriteAll, because writing sets the modification time to the present.
        SetModified(p, e.modified);
    }
    clsFile f;
    // The pattern ignores case, so older.LOG goes too. old.txt does not match, and sub/old.log
    // stays because subfolders are not entered.
    f.CleanOldFiles(root, "*.log", 7, now);
    for (const Entry& e : entries)
        EXPECT_EQ(QFile::exists(root + "/" + QString::fromUtf8(e.name)), e.kept) << e.name;

    // Zero days: everything modified before today goes.
    f.CleanOldFiles(root, "*.log", 0, now);
    EXPECT_FALSE(QFile::exists(root + "/new.log"));
    EXPECT_FALSE(QFile::exists(root + "/edge.log"));
}

TEST(WaitMs, LetsTimersRunWhileWaiting) {
    // The test program's application object, or one of its own where the program has none.
    int argc = 1;
    char name[] = "file_test";
    char* argv[] = {name, nullptr};
    std::optional<QCoreApplication> own;
    if (!QCoreApplication::instance()) own.emplace(argc, argv);
    QCoreApplication* app = QCoreApplication::instance();
    int fired = 0;
    // Due long before the wait ends, so it must have run by then.
    QTimer::singleShot(1, app, [&] { ++fired; });
    QTimer::singleShot(2, app, [&] { ++fired; });
    WaitMs(200);
    EXPECT_EQ(fired, 2);
}
