/*
 * Checks what the program tells its user and writes down about itself: the console pane, the
 * status line, the busy lamp, the debug log, the benchmark table and the problem report. Each
 * fixture test works in its own temporary folder with a clock set by hand, so time stamps and file
 * names can be compared exactly. Text for the screen is read back from the headless host, and text
 * in files is decoded from Shift-JIS. In command line bid mode the lamp and the usual log must
 * stay untouched, and several tests switch to that mode halfway through.
 */
#include "app/AppContext.h"
#include "report/Console.h"
#include "ports/HeadlessHost.h"
#include "util/Codec.h"
#include "util/Fiber.h"
#include "util/File.h"
#include "util/Version.h"

#include "TestEnv.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

using namespace qv;
using qvtest::ReadAll;
using qvtest::TempDir;

namespace {

// The weekday appears in the benchmark file's name and in the report, so another date changes
// those expected texts too.
const QDateTime kNoon(QDate(2026, 12, 14), QTime(12, 0, 0)); // a Monday

// The order of the members matters: ctx is built from clock and host, so both must be declared
// before it, and they are destroyed after it.
struct ConsoleFixture : ::testing::Test {
    TempDir dir;
    ManualClock clock{kNoon};
    HeadlessHost host;
    AppContext ctx{clock, host};

    void SetUp() override {
        // These settings are made after ctx has been built, so they have to take effect when
        // something is written, not at construction.
        ctx.startup.dataFolder = dir.path();
        QDir(dir.path()).mkpath(QStringLiteral("Log/デバッグ"));
        QDir(dir.path()).mkpath(QStringLiteral("Bench"));
        // The name is relative to the data folder, which DebugLogText puts in front of it again.
        ctx.startup.debugLogName = QStringLiteral("Log/デバッグ/QVD_test.txt");
    }

    QString DebugLogText() const {
        return FromShiftJis(ReadAll(dir.path() + QStringLiteral("/Log/デバッグ/QVD_test.txt")));
    }

    // Folders are not listed, so the ones made in SetUp do not count and an empty list means that
    // nothing was written.
    QStringList AllFiles() const {
        QStringList files;
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        return files;
    }
};

} // namespace

TEST(AppendPaneText, CapsTheTextAndStartsWithAWholeLine) {
    struct Case {
        const char* name;
        QString current, line;
        int limit;
        QString expected;
    };
    // The two characters of the line break count towards the limit. "abcde" + 2 + "fg" is 9 and
    // stays whole; with "abcdef" it is 10, which already cuts. A cut keeps the last 10 characters
    // and then drops everything up to the first full line break. For "aaa", "bbbbb", "cc" the 14
    // characters are cut between CR and LF, so the first full break is the one after the b's and
    // just "cc" is left.
    const Case cases[] = {
        {"below the limit", "ab", "cd", 10, "ab\r\ncd"},
        {"one below the limit is not cut", "abcde", "fg", 10, "abcde\r\nfg"},
        {"reaching the limit drops the first line", "abcdef", "gh", 10, "gh"},
        {"over the limit keeps what follows the first break", "aaaa\r\nbb", "cc", 10, "bb\r\ncc"},
        {"a cut through a CR LF drops the broken piece", "aaa\r\nbbbbb", "cc", 10, "cc"},
        {"no break within the kept part keeps it whole", "abc", "0123456789xy", 10, "23456789xy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppendPaneText(c.current, c.line, c.limit), c.expected);
    }
}

TEST_F(ConsoleFixture, ConsoleLinesAreTimeStampedAndCappedAt8192) {
    ctx.console.WriteConsoleLine(QStringLiteral("開始しました"));
    // The greeting is put in front of the first line, without a time stamp.
    EXPECT_EQ(host.consoleText, QStringLiteral("Welcome!!\r\n\r\n[12:00:00] 開始しました"));

    const QString filler(100, QLatin1Char('x'));
    // A line takes 114 to 116 characters with its stamp and break, about 23,000 in all, so the
    // text is cut many times over and not just once.
    for (int i = 0; i < 200; ++i) {
        clock.AdvanceMs(1000);
        ctx.console.WriteConsoleLine(filler + QString::number(i));
    }
    const QString text = host.consoleText;
    // The pane and the console's own copy must not drift apart when the text is cut.
    EXPECT_EQ(text, ctx.console.Text());
    // Strictly less, because reaching the limit already cuts.
    EXPECT_LT(text.size(), kConsoleLimit);
    EXPECT_GT(text.size(), kConsoleLimit - 120); // only the broken first line went
    EXPECT_TRUE(text.startsWith(QLatin1Char('['))) << text.left(20).toStdString();
    // 200 steps of one second after noon give 12:03:20.
    EXPECT_TRUE(text.endsWith(QStringLiteral("[12:03:20] ") + filler + QStringLiteral("199")));
}

TEST_F(ConsoleFixture, StatusMessageExpiresOnItsLastTickAndShowsTheNeutralMark) {
    // The marks are full-width characters. The ASCII "i" and "!" at the end are not recognised and
    // get picture 0, like no mark at all.
    const struct {
        QString mark;
        int picture;
    } marks[] = {{"ｉ", 4}, {"！", 5}, {"？", 6}, {"×", 7}, {"", 0}, {"i", 0}, {"!", 0}};
    for (const auto& m : marks) {
        // No tick passes between the rounds, so a new message replaces one that has not yet
        // expired.
        ctx.console.ShowStatusMessage(QStringLiteral("保存しました"), m.mark, 5);
        EXPECT_EQ(host.statusText, QStringLiteral("保存しました"));
        EXPECT_EQ(host.statusPicture, m.picture) << m.mark.toStdString();
    }

    // Shown for 5 seconds, the message survives four ticks and is cleared by the fifth.
    for (int tick = 1; tick <= 4; ++tick) {
        ctx.console.StatusTick();
        EXPECT_EQ(host.statusText, QStringLiteral("保存しました")) << "tick " << tick;
    }
    ctx.console.StatusTick();
    EXPECT_EQ(host.statusText, QString());
    EXPECT_EQ(host.statusPicture, kLampNeutralMark);

    // Once expired, further ticks leave the panels alone.
    host.statusText = QStringLiteral("untouched");
    // The marker text set above would be overwritten if an expired message were cleared again.
    ctx.console.StatusTick();
    EXPECT_EQ(host.statusText, QStringLiteral("untouched"));

    // Zero seconds: stays until the next message.
    ctx.console.ShowStatusMessage(QStringLiteral("常時"), QStringLiteral("！"), 0);
    // A countdown that started at 0 and went on below it, or expired at once, would fail here.
    for (int tick = 0; tick < 10; ++tick)
        ctx.console.StatusTick();
    EXPECT_EQ(host.statusText, QStringLiteral("常時"));
    EXPECT_EQ(host.statusPicture, 5);
}

TEST_F(ConsoleFixture, BusyLampSwitchesExceptInCommandLineBidMode) {
    ctx.console.SetBusyLamp(true);
    EXPECT_EQ(host.busyPicture, kLampBusyOn);
    EXPECT_EQ(host.busyText, QStringLiteral("点灯"));
    ctx.console.SetBusyLamp(false);
    EXPECT_EQ(host.busyPicture, kLampBusyOff);
    EXPECT_EQ(host.busyText, QStringLiteral("消灯"));

    ctx.startup.commandLineBidMode = true;
    // Neither value is one the lamp would set, so a single write from either call would show.
    host.busyPicture = -1;
    host.busyText = QStringLiteral("unchanged");
    ctx.console.SetBusyLamp(true);
    ctx.console.SetBusyLamp(false);
    EXPECT_EQ(host.busyPicture, -1);
    EXPECT_EQ(host.busyText, QStringLiteral("unchanged"));
}

TEST_F(ConsoleFixture, DebugLogMasksEveryConfiguredValueAndStampsNonEmptyLines) {
    // The values have 8, 6 and 14 characters, and the mask has the same length as the value it
    // hides. The value with a dot and the one with percent signs are searched for as plain text.
    ctx.console.config.yahooApplicationId = QStringLiteral("APPID123");
    ctx.console.config.rakutenAffiliateId = QStringLiteral("aff.77");
    ctx.console.config.makerIdEncoded = QStringLiteral("%E3%81%82maker");

    ctx.console.WriteDebugLog(QStringLiteral("o GET ?appid=APPID123&x=APPID123&aff=aff.77"));
    // 61 seconds move both the minute and the second, giving 12:01:01.
    clock.AdvanceMs(61000);
    // An empty line is written without a stamp.
    ctx.console.WriteDebugLog(QString());
    ctx.console.WriteDebugLog(QStringLiteral("x 失敗 id=%E3%81%82maker"));
    // An empty configured value masks nothing.
    ctx.console.config.rakutenAffiliateId.clear();
    // Searching for an empty text would match between the characters, so the unchanged word is the
    // proof.
    ctx.console.WriteDebugLog(QStringLiteral("plain"));

    EXPECT_EQ(DebugLogText(),
              QStringLiteral("[12:00:00]o GET ?appid=********&x=********&aff=******\r\n"
                             "\r\n"
                             "[12:01:01]x 失敗 id=**************\r\n"
                             "[12:01:01]plain\r\n"));
}

TEST_F(ConsoleFixture, DebugLogLinesOfABidRunningAtOnceWithOthersNameItsAuction) {
    // Written on a bid's fiber (named by the auction key): the key follows the time stamp; a
    // fiber without a name and the thread's own stack add nothing; masking still applies.
    ctx.console.config.yahooApplicationId = QStringLiteral("APPID123");
    qv::Fiber bid([&] { ctx.console.WriteDebugLog(QStringLiteral("o Submit Bid appid=APPID123")); },
                  QStringLiteral("x123456789"));
    qv::Fiber unnamed([&] { ctx.console.WriteDebugLog(QStringLiteral("o unnamed")); });
    bid.Resume();
    unnamed.Resume();
    ctx.console.WriteDebugLog(QStringLiteral("o main"));
    // A blank follows the auction key, whereas without a key the text comes directly after the
    // stamp.
    EXPECT_EQ(DebugLogText(), QStringLiteral("[12:00:00][x123456789] o Submit Bid appid=********\r\n"
                                             "[12:00:00]o unnamed\r\n"
                                             "[12:00:00]o main\r\n"));
}

TEST_F(ConsoleFixture, CommandLineBidModeWritesOnlyToTheLogSwitchFile) {
    ctx.startup.commandLineBidMode = true;
    // With no log path given, the line is dropped and no file is created, not even an empty one.
    ctx.console.WriteDebugLog(QStringLiteral("o nothing written"));
    EXPECT_TRUE(AllFiles().isEmpty()) << AllFiles().join(' ').toStdString();

    const QString logPath = dir.file("bid run.log");
    ctx.startup.commandLineLogPath = logPath;
    ctx.console.WriteDebugLog(QStringLiteral("o written"));
    // The switch's file must be the sole file, which shows that the usual debug log is not written
    // alongside it.
    EXPECT_EQ(AllFiles(), QStringList({logPath}));
    EXPECT_EQ(ReadAll(logPath), QByteArray("[12:00:00]o written\r\n"));
}

TEST_F(ConsoleFixture, DebugLogHeaderLines) {
    SystemDescription sys;
    sys.osName = QStringLiteral("Debian GNU/Linux 12");
    sys.processorWidth = QStringLiteral("x64");
    sys.browserVersion = QStringLiteral("6.4.2");
    sys.browserEmulation = QStringLiteral("11001");
    sys.documentMode = QStringLiteral("11");
    ctx.console.WriteDebugLogHeader(sys);

    // The rule is part of the log, so it gets a stamp like any other line that has text.
    const QString rule = QStringLiteral("[12:00:00]//") + QString(64, QLatin1Char('='));
    const QStringList expected = {
        rule,
        QStringLiteral("[12:00:00]//\tQuorvin Ver.") + ProgramVersionText() +
            QStringLiteral(" Debug Log"),
        rule,
        QStringLiteral("[12:00:00]//\tOS\t:Debian GNU/Linux 12(x64)"),
        QStringLiteral("[12:00:00]//\tIE\t:6.4.2"),
        QStringLiteral("[12:00:00]//\tBE\t:11001"),
        QStringLiteral("[12:00:00]//\tDC\t:11"),
        QString(),
    };
    // The header closes with an empty line, which carries no stamp.
    EXPECT_EQ(DebugLogText(), expected.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));

    ctx.startup.commandLineBidMode = true;
    ctx.startup.commandLineLogPath = dir.file("cmd.log");
    ctx.console.WriteDebugLogHeader(sys);
    const QStringList cmd = FromShiftJis(ReadAll(dir.file("cmd.log"))).split("\r\n");
    // The title is the second line, after the rule; the check keeps the index below within the
    // list.
    ASSERT_GT(cmd.size(), 2);
    EXPECT_TRUE(cmd[1].endsWith(QStringLiteral(" Debug Log:Command Line Mode")));
}

TEST_F(ConsoleFixture, BenchmarkFileGetsItsHeaderOncePerDay) {
    const QString day1 = dir.path() + QStringLiteral("/Bench/2026年 12月 14日(月).csv");
    const QString header =
        QStringLiteral("開始日時,終了日時,ショップ,モード,バージョン,ベンチマーク,URL");
    const QString v = ProgramVersionText();

    ctx.console.BeginBenchmark("YAHOO", "BID", "http://page.example/item/x1");
    // The stamps are cut to whole seconds, 12:00:02, while the measured column keeps 2.375.
    clock.AdvanceMs(2375);
    ctx.console.EndBenchmark();
    // The clock's tick counter did not move: the measurement is unusable but still recorded.
    ctx.console.BeginBenchmark("RAKUTEN", "TEST", "http://r.example/1");
    // Set moves the time of day alone, so the end stamp is right but no duration can be worked
    // out, and the column says 測定不能 instead of 0.
    clock.Set(kNoon.addSecs(10));
    ctx.console.EndBenchmark();

    const QStringList expected = {
        header,
        "2026/12/14 12:00:00,2026/12/14 12:00:02,YAHOO,BID," + v +
            ",2.375,"
            "http://page.example/item/x1",
        "2026/12/14 12:00:02,2026/12/14 12:00:10,RAKUTEN,TEST," + v +
            ",測定不能,"
            "http://r.example/1",
    };
    // Two measurements on one day give two lines under a single header.
    EXPECT_EQ(FromShiftJis(ReadAll(day1)), expected.join("\r\n") + "\r\n");

    // A bid across midnight goes to the new day's file, which starts with the header.
    clock.Set(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 59)));
    ctx.console.BeginBenchmark("YAHOO", "BID_NOW", "u");
    // 23:59:59 plus 2 seconds is 00:00:01 on the next day. The end time chooses the file, and a
    // whole number of seconds is written as 2, without decimals.
    clock.AdvanceMs(2000);
    ctx.console.EndBenchmark();
    EXPECT_EQ(FromShiftJis(ReadAll(dir.path() + QStringLiteral("/Bench/2026年 12月 15日(火).csv"))),
              header + "\r\n2026/12/14 23:59:59,2026/12/15 00:00:01,YAHOO,BID_NOW," + v +
                  ",2,u\r\n");
}

TEST_F(ConsoleFixture, EndWithoutBeginWritesNothing) {
    // Not even a file with just the header may appear.
    ctx.console.EndBenchmark();
    EXPECT_TRUE(AllFiles().isEmpty());
}

TEST_F(ConsoleFixture, ProblemReportWithATask) {
    BidTask t;
    t.Site = QStringLiteral("YAHOO");
    t.Url[0] = QStringLiteral("https://page.auctions.example/jp/auction/x123456789");
    t.BidPrice = YenToCurrency(1500);
    t.Quantity = 3;
    t.AllQuantity = true;
    t.BidTime = 15;
    t.EndTime = QDateTime(QDate(2026, 12, 20), QTime(21, 30, 5));
    // The empty task takes index 0, so a report that ignored its index would show the wrong one.
    ctx.tasks.AppendTask(BidTask());
    ctx.tasks.AppendTask(t);
    ctx.console.config.supportSite = QStringLiteral("https://support.example");
    SystemDescription sys{"Debian GNU/Linux 12", "x64", "6.4.2", "11001", "11", "6"};

    EXPECT_EQ(ctx.console.WriteProblemReport(1, sys), FileStatus::Ok);
    const QString path = dir.path() + QStringLiteral("/報告用テキスト.txt");
    // The caption comes from the host, the system lines from sys and the settings from the task.
    // The price is written without decimals, the (全) stands for AllQuantity, and the end time is
    // given without its year.
    const QStringList expected = {
        "・SITE : YAHOO",
        "・URL : https://page.auctions.example/jp/auction/x123456789",
        "・" + host.caption,
        "・OS : Debian GNU/Linux 12",
        "・Chromium : 6.4.2",
        "・BE : 11001",
        "・DC : 11",
        "・MAX : 6",
        "・報告時刻 : 2026/12/14(月) 12:00:00",
        "",
        "・発生時間: ",
        " [発生した時間がわかる場合記入して下さい]",
        "",
        "・症状・問題点 : ",
        " [発生した現象について記入して下さい]",
        "",
        "・入札設定 : ",
        "    入札価格 1500",
        "    入札個数 3(全)",
        "    入札時刻 15 秒前 [12/20 21:30:05]",
        "",
        "・再現手順 : ",
        " [再現手順を出来る限り記入して下さい]",
        "",
        QString(64, QLatin1Char('-')),
        "↑ここから上をコピペして掲示板に投稿するか、メールなどでお知らせ下さい。",
        "",
        "・なるべく詳細に報告して頂けると、解決が早くなりとても助かります。",
        "・ご面倒やご不便をおかけしますがよろしくお願いします。",
        "",
        "掲示板URL = https://support.example/bbs/patio.cgi",
    };
    EXPECT_EQ(FromShiftJis(ReadAll(path)), expected.join("\r\n") + "\r\n");
    // The finished report is opened for the user, once.
    EXPECT_EQ(host.openedFiles, QStringList({path}));
}

TEST_F(ConsoleFixture, ProblemReportWithoutATaskLeavesOutTheTaskLines) {
    BidTask t;
    t.Site = QStringLiteral("RAKUTEN");
    t.AllQuantity = false;
    ctx.tasks.AppendTask(t);
    const QString path = ctx.console.ProblemReportPath();
    // Both indexes must give a complete report without the task's lines, not an error.
    for (int index : {-1, 5}) { // none, and an index past the end of the list
        SCOPED_TRACE(index);
        // An old report is put there first. The new text must start with the caption, so the file
        // has to be replaced and not added to.
        qvtest::WriteAll(path, "previous report");
        EXPECT_EQ(ctx.console.WriteProblemReport(index, SystemDescription{}), FileStatus::Ok);
        const QString text = FromShiftJis(ReadAll(path));
        EXPECT_TRUE(text.startsWith("・" + host.caption + "\r\n"));
        EXPECT_FALSE(text.contains("・SITE"));
        EXPECT_FALSE(text.contains("・URL"));
        EXPECT_FALSE(text.contains("・入札設定"));
        EXPECT_TRUE(text.endsWith("/bbs/patio.cgi\r\n"));
    }

    // With a task whose quantity is not "all", no "(全)".
    EXPECT_EQ(ctx.console.WriteProblemReport(0, SystemDescription{}), FileStatus::Ok);
    const QString text = FromShiftJis(ReadAll(path));
    // The task sets no quantity, so the 1 is its default. The line break right after it shows that
    // nothing follows the number.
    EXPECT_TRUE(text.contains("\r\n    入札個数 1\r\n"));
    EXPECT_TRUE(text.startsWith("・SITE : RAKUTEN\r\n"));
}

TEST(JapaneseStamps, WeekdaysAndZeroPadding) {
    // Seven days in a row from a Sunday, so each weekday name is checked once.
    const struct {
        QDate date;
        QString weekday;
    } days[] = {{{2026, 12, 13}, "日"}, {{2026, 12, 14}, "月"}, {{2026, 12, 15}, "火"},
                {{2026, 12, 16}, "水"}, {{2026, 12, 17}, "木"}, {{2026, 12, 18}, "金"},
                {{2026, 12, 19}, "土"}};
    for (const auto& d : days)
        EXPECT_EQ(JapaneseWeekday(d.date), d.weekday) << d.date.toString().toStdString();
    // Month, day and time are all single digits here, so a missing zero shows in any of them.
    EXPECT_EQ(JapaneseDateTimeStamp(QDateTime(QDate(2027, 1, 2), QTime(3, 4, 5))),
              QStringLiteral("2027年 01月 02日(土) 03時 04分 05秒"));
    // The benchmark files are named in this same form, so a change here would also start new files
    // under other names.
    EXPECT_EQ(JapaneseDateStamp(QDate(2026, 9, 7)), QStringLiteral("2026年 09月 07日(月)"));
}
