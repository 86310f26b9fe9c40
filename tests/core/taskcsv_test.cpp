/*
 * Checks the CSV export of task lists at two levels: direct calls for quoting, columns and
 * encoding, and runs of the command-line tool on fixture lists. RunTool starts the tool, waits for
 * it and hands back its exit code and both output streams. The export tests assert the exit code
 * first, because the written file means nothing after a failed run, then compare it byte for byte
 * with the expected one, so encoding and line ends count too. Files the tests write go to a
 * temporary folder.
 */
#include "TestEnv.h"
#include "io/TaskCsv.h"
#include "tasks/TaskResult.h"
#include "tasks/TaskListFile.h"
#include "util/Codec.h"
#include "util/TimeZone.h"

#include <QProcess>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::FixturePath;
using qvtest::ReadAll;

namespace {

struct ToolRun {
    // Stays -1 when the tool could not start or did not finish in time; RunTool puts -2 here for a
    // crash. No case expects either value.
    int exitCode = -1;
    QString out, err;
};

ToolRun RunTool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(QUORVIN_TOOLS_DIR) + QStringLiteral("/quorvin-tasks"), args);
    ToolRun r;
    // False both for a failed start and for 30 seconds running out. The result then carries no
    // output, and the QProcess destructor kills a tool that is still running.
    if (!p.waitForFinished(30000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(TaskCsv, QuotingRules)
{
    struct Case { const char* in; const char* out; };
    // A comma or a quote makes the value quoted, a space alone does not. Line breaks become one
    // space, with CR LF counting as a single break, so "a,\nb" is quoted for its comma and not for
    // its break.
    const Case cases[] = {
        {"plain", "plain"},
        {"with space", "with space"},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "line break"},
        {"cr lf\r\nand\rcr", "cr lf and cr"},
        {"a,\nb", "\"a, b\""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QuoteCsvValue(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TaskCsv, RowColumnsAndQuantityBrackets)
{
    BidTask t;
    t.Enabled = false;
    t.Site = QStringLiteral("YAHOO");
    t.AuctionKey = QStringLiteral("k1");
    t.Title = QStringLiteral("t");
    t.BidPrice = 15005000; // 1500.5 yen
    t.Quantity = 2;
    t.AllQuantity = true;
    t.Alarm = false;
    t.Mail = true;
    t.CurrentPrice = YenToCurrency(700);
    t.Bids = 3;
    // The 15 is the bid time a new BidTask starts with, as the test sets none; the account and the
    // address are unset too and give empty columns. The brackets around 2 stand for AllQuantity
    // and disappear below when it is cleared.
    EXPECT_EQ(TaskCsvRow(4, t, false).join('|'),
              QStringLiteral("4|×|YAHOO|k1|t||1500.5|15|[2]|×|○|×|"));
    t.AllQuantity = false;
    // No result yet: the result and final-price columns are empty.
    EXPECT_EQ(TaskCsvRow(4, t, true).mid(8).join('|'), QStringLiteral("2|×|○|×||700|3||"));
    EXPECT_EQ(TaskCsvHeader(true).size(), 17);
    EXPECT_EQ(TaskCsvHeader(true).mid(13).join('|'),
              QStringLiteral("現在価格|入札件数|落札結果|落札価格"));
    // The results, each with what the extended form writes for it; the plain form never
    // carries them.
    struct Case {
        AuctionResult result;
        std::optional<qint64> price;
        const char16_t* written;
    };
    // The price goes in as plain yen, not as a scaled Currency: 12345 is written as 12345. An
    // absent price leaves its column empty but keeps the separator.
    for (const Case& c : {Case{AuctionResult::Won, 12345, u"落札|12345"},
                          Case{AuctionResult::Lost, 15000, u"落札できず|15000"},
                          Case{AuctionResult::Unknown, std::nullopt, u"結果不明|"}}) {
        BidTask r = t;
        SetTaskResult(r, c.result, c.price);
        EXPECT_EQ(TaskCsvRow(4, r, true).mid(15).join('|'), QString::fromUtf16(c.written));
        EXPECT_EQ(TaskCsvRow(4, r, false).size(), 13);
    }
}

TEST(TaskCsv, ExportOfEveryLayoutMatchesByteForByte)
{
    const char* lists[] = {"list_current", "list_layout_b", "list_layout_a"};
    qvtest::TempDir dir;
    for (const char* name : lists) {
        for (bool extended : {false, true}) {
            // The bool is formatted as 0 or 1, so the two forms of one list get separate files.
            const QString out = dir.file(QStringLiteral("%1_%2.csv").arg(name).arg(extended));
            QStringList args{QStringLiteral("export"), FixturePath(QString::fromLatin1(name) + ".qvtask"), out};
            if (extended)
                args << QStringLiteral("--extended");
            const ToolRun r = RunTool(args);
            ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
            const QString expected =
                FixturePath(QString::fromLatin1(name) + (extended ? "_extended.csv" : ".csv"));
            EXPECT_EQ(ReadAll(out), ReadAll(expected)) << name << " extended=" << extended;
        }
    }
    // Lists with results in each layout: the extended form carries result and final price.
    for (const char* name :
         {"list_results_current", "list_results_layout_b", "list_results_layout_a"}) {
        const QString out = dir.file(QStringLiteral("%1.csv").arg(QString::fromLatin1(name)));
        const ToolRun r = RunTool({QStringLiteral("export"),
                                   FixturePath(QString::fromLatin1(name) + ".qvtask"), out,
                                   QStringLiteral("--extended")});
        ASSERT_EQ(r.exitCode, 0) << name << r.err.toStdString();
        EXPECT_EQ(ReadAll(out), ReadAll(FixturePath(QString::fromLatin1(name) + "_extended.csv")))
            << name;
    }
}

TEST(TaskCsv, ToolRefusesBadFilesWithOneLineAndNonZeroStatus)
{
    qvtest::TempDir dir;
    qvtest::WriteAll(dir.file("junk.qvtask"), "this is not a task list");
    struct Case { QStringList args; int code; const char* needle; };
    // Status 2 stands for an input that cannot be used, 3 for an output that cannot be written and
    // 64 for a wrong command line.
    const Case cases[] = {
        {{"export", dir.file("missing.qvtask"), dir.file("o.csv")}, 2, "no such file"},
        {{"export", dir.file("junk.qvtask"), dir.file("o.csv")}, 2, "not a task-list file"},
        {{"export", FixturePath("list_too_old.qvtask"), dir.file("o.csv")}, 2, "too old"},
        {{"show", dir.file("junk.qvtask")}, 2, "not a task-list file"},
        {{"export", FixturePath("list_current.qvtask"), dir.file("no/such/folder/o.csv")}, 3, "cannot write"},
        {{"frobnicate"}, 64, "usage"},
    };
    for (const Case& c : cases) {
        const ToolRun r = RunTool(c.args);
        EXPECT_EQ(r.exitCode, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.needle))) << r.err.toStdString();
        EXPECT_LE(r.err.trimmed().count('\n'), 1) << r.err.toStdString();
    }
    // The first three cases share this output name, so one look after the loop shows that no
    // refused input left a file behind.
    EXPECT_FALSE(QFileInfo::exists(dir.file("o.csv")));
}

TEST(TaskCsv, ToolShowsTasksReadably)
{
    // The expected time below goes through FromJapanTime on the same machine, so the test holds in
    // whatever time zone it runs.
    const ToolRun r = RunTool({QStringLiteral("show"), FixturePath("list_layout_a.qvtask")});
    ASSERT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 task(s), version 20207, old layout A")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("ペンタックス \"MX\", 美品")));
    EXPECT_TRUE(r.out.contains(QStringLiteral("watch only yes")));
    // The file holds 21:30 Japan time; the tool shows it in local time.
    EXPECT_TRUE(r.out.contains(FromJapanTime(QDate(2026, 12, 20), QTime(21, 30))
                                   .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))))
        << r.out.toStdString();
}

TEST(TaskCsv, LinuxFormsInATitleAreExportedInCodePage932Form)
{
    // 〜 − ‖ ¢ £ ¬ as Linux input methods give them: code page 932's own signs in the export;
    // a character it cannot hold is a question mark, never FC FC.
    BidTask t;
    t.Site = QStringLiteral("YAHOO");
    t.AuctionKey = QStringLiteral("k1");
    t.Title = QString::fromUtf8("10\u301C20 \u22125 \u2016 \u00A2\u00A3\u00AC😀");
    const QByteArray bytes = TaskCsvBytes({t}, false);
    // The literals are split before "20" and "5" because a hex escape swallows every hex digit
    // after it. The emoji is two UTF-16 units but must give a single question mark.
    EXPECT_TRUE(bytes.contains(",10\x81\x60" "20 \x81\x7C" "5 \x81\x61 \x81\x91\x81\x92\x81\xCA?,"))
        << bytes.toHex(' ').constData();
    EXPECT_FALSE(bytes.contains("\xFC\xFC"));
    EXPECT_TRUE(FromShiftJis(bytes).contains(QString::fromUtf8(",10～20 －5 ∥ ￠￡￢?,")));
}
