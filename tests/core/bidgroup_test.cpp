// Bid groups and the monthly budget: the group as the task record keeps it (every file layout,
// the clipboard file, the CSV file), and the decision taken before each bid (the tour against
// the simulator: tests/items/bidgroups_test.cpp).
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "io/TaskCsv.h"
#include "io/TaskImport.h"
#include "io/TaskJson.h"
#include "tasks/TaskGroup.h"
#include "app/TaskListCommands.h"
#include "tasks/TaskResult.h"
#include "tour/BidGate.h"
#include "util/Clock.h"
#include "util/Codec.h"
#include "util/File.h"
#include "util/TimeZone.h"
#include "web/SiteHosts.h"

#include <QJsonArray>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace qv;
using namespace Qt::Literals::StringLiterals;
using qvtest::FixturePath;
using qvtest::ReadAll;

namespace {

// Builds a task whose key also serves as title and as the end of its address, so distinct keys
// give distinct tasks. The price is given in yen and converted. An empty group name leaves the
// task without a group.
BidTask Task(const QString& key, const QString& group, int want, qint16 state, qint64 bidYen,
             const QDateTime& end) {
    BidTask t;
    t.Site = u"YAHOO"_s;
    t.AuctionKey = key;
    t.Title = key;
    t.Url[0] = u"https://page.auctions.yahoo.co.jp/jp/auction/"_s + key;
    t.State = state;
    t.BidPrice = YenToCurrency(bidYen);
    t.BidTime = 5;
    t.EndTime = end;
    // The group has no field of its own: SetTaskGroup writes it into Options, so anything that
    // assigns Options afterwards would wipe it.
    SetTaskGroup(t, group, want);
    return t;
}

} // namespace

// Options is a comma-separated list of name=value items, so a comma in a group name is stored as
// %2C and the percent sign as %25. An equals sign stays as it is: "a=b" is stored as Group=a=b and
// still reads back whole. A count of 1 is not stored, because a missing GroupWant already reads as
// 1.
TEST(BidGroupRecord, NamesAndCountsAsOptionItems) {
    struct Case {
        const char* options;
        const char16_t* name;
        int want;
        const char16_t* stored;
    };
    const Case cases[] = {
        {"", u"カメラ", 1, u"Group=カメラ"},
        {"FromHtml=True", u"カメラ, 50mm", 2, u"FromHtml=True,Group=カメラ%2C 50mm,GroupWant=2"},
        {"", u"100% 綿", 1, u"Group=100%25 綿"},
        {"", u"a=b", 3, u"Group=a=b,GroupWant=3"},
        {"", u"  spaced  ", 0, u"Group=spaced"},        // trimmed, count at least 1
        {"", u"x", 20000, u"Group=x,GroupWant=9999"},   // at most 9999
        {"Group=old,FromHtml=True,GroupWant=5", u"", 4, u"FromHtml=True"}, // removed
        {"Group=old,GroupWant=5,FinalPrice=3", u"new", 1, u"FinalPrice=3,Group=new"},
    };
    // Setting a group replaces the old items instead of adding to them, and leaves foreign items
    // alone. In the last case Group=old and GroupWant=5 go, FinalPrice=3 stays, and Group=new is
    // appended after it without a count, since 1 is the default.
    for (const Case& c : cases) {
        BidTask t;
        t.Options = QString::fromLatin1(c.options);
        SetTaskGroup(t, QString::fromUtf16(c.name), c.want);
        EXPECT_EQ(t.Options, QString::fromUtf16(c.stored)) << c.options;
        EXPECT_EQ(GroupNameOf(t), QString::fromUtf16(c.name).trimmed()) << c.options;
        if (!GroupNameOf(t).isEmpty()) {
            // The stored count is held within 1 to 9999, so 0 reads back as 1 and 20000 as 9999.
            // Cases with an empty name are skipped because no group is left to count for.
            EXPECT_EQ(GroupWantOf(t), std::clamp(c.want, 1, 9999));
        }
    }
    // Unreadable counts count as 1; a lone "%" stays.
    BidTask odd;
    // A percent sign without an escape code after it must survive decoding, so that hand-written
    // options keep their name.
    odd.Options = u"Group=50%,GroupWant=zwei"_s;
    EXPECT_EQ(GroupNameOf(odd), u"50%"_s);
    EXPECT_EQ(GroupWantOf(odd), 1);
}

TEST(BidGroupRecord, EveryLayoutKeepsTheGroupAndWritesItBack) {
    for (const char* file : {"list_groups_current.qvtask", "list_groups_layout_b.qvtask",
                             "list_groups_layout_a.qvtask"}) {
        const TaskFileData read = ReadTaskListFile(FixturePath(file));
        ASSERT_EQ(read.status, TaskFileStatus::Ok) << file;
        ASSERT_EQ(read.tasks.size(), 3u) << file;
        EXPECT_EQ(GroupNameOf(read.tasks[0]), u"カメラ, 50mm"_s) << file;
        EXPECT_EQ(GroupWantOf(read.tasks[0]), 2) << file;
        EXPECT_EQ(GroupNameOf(read.tasks[1]), u"100% 綿"_s) << file;
        EXPECT_EQ(GroupWantOf(read.tasks[1]), 1) << file;
        // The result and the group side by side.
        EXPECT_EQ(read.tasks[2].State, TaskState::ResultWon) << file;
        EXPECT_EQ(GroupNameOf(read.tasks[2]), u"カメラ, 50mm"_s) << file;
        // Three tasks give two names, because the first and the third share a group.
        EXPECT_EQ(GroupNamesOf(read.tasks), (QStringList{u"カメラ, 50mm"_s, u"100% 綿"_s})) << file;
        // Saved in the current layout and read again.
        const TaskFileData again = DecodeTaskList(EncodeTaskList(read.tasks));
        // Encoding has only one target layout, so a list read from an older layout is converted
        // here. Comparing whole tasks afterwards shows that the conversion loses no compared
        // field, not just that the group survives.
        ASSERT_EQ(again.status, TaskFileStatus::Ok) << file;
        EXPECT_EQ(again.tasks, read.tasks) << file;
    }
    // The current layout this program writes is the file the fixture writer made.
    const QByteArray fixture = ReadAll(FixturePath("list_groups_current.qvtask"));
    // This compares byte for byte, so any change to what the encoder writes fails here, even one
    // that would still read back correctly.
    EXPECT_EQ(EncodeTaskList(DecodeTaskList(fixture).tasks), fixture);
}

// Follows a cut and paste in the order a user causes it: write the clipboard file, delete the
// tasks, merge the file into the list. The copy must come first, as the deleted tasks then exist
// only in that file.
TEST(BidGroupRecord, CutAndPasteThroughTheClipboardFileKeepTheGroup) {
    qvtest::TempDir dir;
    ManualClock clock{FromJapanTime(QDate(2026, 12, 14), QTime(12, 0))};
    HeadlessHost host;
    AppContext ctx{clock, host};
    ctx.startup.dataFolder = dir.path();
    const QDateTime end = clock.Now().addDays(2);
    ctx.tasks.AppendTask(Task(u"x100000001"_s, u"カメラ, 50mm"_s, 2, 0, 1000, end));
    ctx.tasks.AppendTask(Task(u"x100000002"_s, u"100% 綿"_s, 1, 0, 2000, end));
    ctx.tasks.AppendTask(Task(u"x100000003"_s, QString(), 1, 0, 3000, end));
    // Copied by value before the cut, because the list no longer holds these tasks when they are
    // compared. The third task has no group and stays in the list throughout.
    const std::vector<BidTask> copied(ctx.tasks.Tasks().begin(), ctx.tasks.Tasks().begin() + 2);
    ASSERT_TRUE(CopyTasksToClipboardFile(ctx, 0, 1));
    // The higher index goes first: deleting index 0 first would move the second task to 0 and the
    // ungrouped one to 1.
    ctx.tasks.DeleteTask(1, false); // cut
    ctx.tasks.DeleteTask(0, false);
    ASSERT_EQ(ctx.tasks.Count(), 1);
    ASSERT_TRUE(MergeTaskListFile(ctx, ClipboardFilePath(ctx.startup), false, true)); // paste
    ASSERT_EQ(ctx.tasks.Count(), 3);
    for (const BidTask& c : copied) {
        // Looked up by site and key, so the test does not depend on where the paste inserts the
        // tasks.
        const int i = ctx.tasks.FindTask(c.Site, c.AuctionKey);
        ASSERT_GE(i, 0);
        EXPECT_EQ(GroupNameOf(ctx.tasks.at(i)), GroupNameOf(c)) << c.AuctionKey.toStdString();
        EXPECT_EQ(GroupWantOf(ctx.tasks.at(i)), GroupWantOf(c)) << c.AuctionKey.toStdString();
        // Compares the raw text too, so a name escaped twice or not at all on the way through the
        // file would show.
        EXPECT_EQ(ctx.tasks.at(i).Options, c.Options);
    }
}

TEST(BidGroupJson, ShowJsonCarriesTheGroup) {
    const TaskFileData read = ReadTaskListFile(FixturePath("list_groups_layout_a.qvtask"));
    ASSERT_EQ(read.status, TaskFileStatus::Ok);
    const QJsonArray a = TasksToJson(read.tasks);
    ASSERT_EQ(a.size(), 3);
    EXPECT_EQ(a[0].toObject().value("group"_L1).toString(), u"カメラ, 50mm"_s);
    EXPECT_EQ(a[0].toObject().value("groupWant"_L1).toInt(), 2);
    EXPECT_EQ(a[1].toObject().value("groupWant"_L1).toInt(), 1);
    BidTask none;
    // In Qt a missing key yields an undefined value, for which isNull is false. The check
    // therefore demands that both keys are present and hold null for a task without a group.
    EXPECT_TRUE(TaskToJson(none).value("group"_L1).isNull());
    EXPECT_TRUE(TaskToJson(none).value("groupWant"_L1).isNull());
}

TEST(BidGroupCsv, GroupColumnsAtTheEndOnlyWhenAGroupExistsAndTheImportReadsThem) {
    qvtest::TempDir dir;
    const QDateTime end = FromJapanTime(QDate(2026, 12, 20), QTime(21, 0));
    std::vector<BidTask> tasks{Task(u"x100000001"_s, u"カメラ, 50mm"_s, 2, 0, 1000, end),
                               Task(u"x100000002"_s, QString(), 1, 0, 2000, end)};
    // Runs both export forms: 13 columns in the plain one and 17 in the extended one, each
    // followed by the two group columns. One grouped task is enough to bring the columns into the
    // file for both rows.
    for (bool extended : {false, true}) {
        const QStringList header = TaskCsvHeader(extended, true);
        EXPECT_EQ(header.mid(header.size() - 2), (QStringList{u"グループ"_s, u"目標数"_s}));
        EXPECT_EQ(header.size(), (extended ? 17 : 13) + 2);
        const QString path = dir.file(extended ? u"e.csv"_s : u"p.csv"_s);
        ASSERT_TRUE(TaskList_Export(tasks, path, extended));
        clsFile f;
        const CsvTable table = f.OpenReadArrayCSV(path);
        CsvErrorLog log(dir.file(u"log.txt"_s));
        const SiteHosts hosts;
        const std::vector<CsvImportRow> rows = CheckImportRows(table, hosts, log);
        ASSERT_EQ(rows.size(), 2u);
        // The comma in the group name must come back from the file as part of one cell; if it
        // split the cell, the count would land in the wrong column.
        EXPECT_FALSE(rows[0].HasError);
        EXPECT_TRUE(rows[0].HasGroup);
        EXPECT_EQ(rows[0].Group, u"カメラ, 50mm"_s);
        EXPECT_EQ(rows[0].GroupWant, 2);
        EXPECT_TRUE(rows[1].HasGroup); // the column is there: an empty cell means no group
        EXPECT_EQ(rows[1].Group, QString());
    }
    // Without a group the file is the one earlier versions wrote.
    tasks[0].Options.clear();
    // Three line ends: the header and the two tasks.
    EXPECT_EQ(TaskCsvBytes(tasks, false).count("\r\n"), 3);
    EXPECT_FALSE(FromShiftJis(TaskCsvBytes(tasks, true)).contains(u"グループ"_s));
    // The fixtures of earlier versions import as before: no group column, nothing to apply.
    for (const char* file : {"list_current.csv", "list_current_extended.csv", "list_layout_a.csv",
                             "list_results_current_extended.csv"}) {
        clsFile f;
        const CsvTable table = f.OpenReadArrayCSV(FixturePath(file));
        CsvErrorLog log(dir.file(u"log2.txt"_s));
        const SiteHosts hosts;
        const std::vector<CsvImportRow> rows = CheckImportRows(table, hosts, log);
        ASSERT_FALSE(rows.empty()) << file;
        for (const CsvImportRow& row : rows) {
            // HasGroup tells a file without the columns from an empty cell under them, which was
            // true above. Only the latter says that the task has no group.
            EXPECT_FALSE(row.HasGroup) << file;
            EXPECT_EQ(row.Group, QString()) << file;
        }
    }
    // A wanted count that is no number from 1 to 9999 is an error of its row.
    const QString bad = dir.file(u"bad.csv"_s);
    QByteArray text = TaskCsvBytes({Task(u"x100000003"_s, u"g"_s, 2, 0, 1000, end)}, false);
    // Group and count are the last two cells, so the pattern matches the end of the task's row and
    // turns its count from 2 into 0, which the exporter itself would not write.
    text.replace(",g,2\r\n", ",g,0\r\n");
    qvtest::WriteAll(bad, text);
    clsFile f;
    CsvErrorLog log(dir.file(u"log3.txt"_s));
    const SiteHosts hosts;
    const auto rows = CheckImportRows(f.OpenReadArrayCSV(bad), hosts, log);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(rows[0].HasError);
    EXPECT_TRUE(FromShiftJis(ReadAll(log.Path())).contains(csvmsg::kGroupWant));
}

// At this moment the UTC date is still in December, and so are the ends of both January tasks. A
// month taken from UTC would add 8000 and 3000 to 11000 instead of keeping them apart.
TEST(BidBudget, TheMonthIsJapansAndOnlyWinsAndOpenBidsCount) {
    // 2027-01-01 00:30 in Japan is still 2026-12-31 in UTC.
    const QDateTime now = FromJapanTime(QDate(2027, 1, 1), QTime(0, 30));
    BidTask decWin = Task(u"a"_s, QString(), 1, 0, 9000, FromJapanTime(QDate(2026, 12, 31), QTime(23, 59)));
    // The price paid differs from the bid of 9000 on purpose: the totals below show that the
    // result's 8000 is what counts.
    SetTaskResult(decWin, AuctionResult::Won, 8000);
    BidTask janWin = Task(u"b"_s, QString(), 1, 0, 9000, FromJapanTime(QDate(2027, 1, 1), QTime(0, 10)));
    SetTaskResult(janWin, AuctionResult::Won, 3000);
    BidTask janLost = Task(u"c"_s, QString(), 1, 0, 9000, FromJapanTime(QDate(2027, 1, 1), QTime(0, 5)));
    // A lost auction also carries a final price, which must not enter the total although it ended
    // in the right month.
    SetTaskResult(janLost, AuctionResult::Lost, 9500);
    BidTask placed = Task(u"d"_s, QString(), 1, TaskState::BidPlaced, 4000, now.addSecs(600));
    BidTask watchOnlyPlaced = placed;
    // The copy keeps the BidPlaced state, so only this flag keeps it out of the sum; otherwise the
    // open bids would come to 8000 instead of 4000.
    watchOnlyPlaced.WatchOnly = true;
    const std::vector<BidTask> tasks{decWin, janWin, janLost, placed, watchOnlyPlaced};
    EXPECT_EQ(MonthWonTotalYen(tasks, now), 3000);
    // One hour earlier it is 23:30 on 31 December in Japan, so the December win counts and the
    // January one does not.
    EXPECT_EQ(MonthWonTotalYen(tasks, now.addSecs(-3600)), 8000); // December in Japan
    EXPECT_EQ(PlacedBidsTotal(tasks), YenToCurrency(4000));
    // The second argument leaves out the task at that index. Index 3 is the one open bid that
    // counts, so nothing remains.
    EXPECT_EQ(PlacedBidsTotal(tasks, 3), 0);
}

TEST(BidGate, DecisionsOfGroupsAndBudget) {
    const QDateTime now = FromJapanTime(QDate(2026, 12, 20), QTime(21, 0));
    const auto at = [&](int secs) { return now.addSecs(secs); };
    BidTask won = Task(u"w"_s, u"G"_s, 1, 0, 5000, at(-60));
    // Won for 4000 after a bid of 5000; the budget cases reckon with the 4000.
    SetTaskResult(won, AuctionResult::Won, 4000);
    BidTask lost = Task(u"l"_s, u"G"_s, 1, 0, 5000, at(-60));
    SetTaskResult(lost, AuctionResult::Lost, 6000);
    struct Case {
        const char* name;
        std::vector<BidTask> tasks; // the last is the due one
        qint64 budget;
        // With false, waiting for an open bid's result would be pointless, so the same tasks that
        // give Wait with true give BidUnsure.
        bool resultsRead;
        GateVerdict verdict;
        int held; // HoldGroup: how many
    };
    // As the case names show, state 2 marks a task still to be bid and 4 one with an open bid.
    // Waiting needs an earlier end and time to spare: with 5 seconds left the gate waits, with 2
    // it bids unsure. Budgets add wins, open bids and the due bid: 4000 + 2000 + 3001 is 9001 and
    // passes 9000, while 3000 reaches it exactly and is allowed. In the last case 5000 + 5000
    // exceeds 9999, and the budget outranks the unsure bid.
    const std::vector<Case> cases = {
        {"no group, no budget", {Task(u"t"_s, {}, 1, 2, 5000, at(5))}, 0, true, GateVerdict::Bid, 0},
        {"group won, two left",
         {won, Task(u"a"_s, u"G"_s, 1, 2, 5000, at(120)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))},
         0, true, GateVerdict::HoldGroup, 2},
        {"wanted 2, one won", {won, Task(u"t"_s, u"G"_s, 2, 2, 5000, at(5))}, 0, true,
         GateVerdict::Bid, 0},
        {"other group's win", {won, Task(u"t"_s, u"H"_s, 1, 2, 5000, at(5))}, 0, true,
         GateVerdict::Bid, 0},
        {"first lost", {lost, Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))}, 0, true, GateVerdict::Bid, 0},
        {"earlier bid open, ended before: wait",
         {Task(u"p"_s, u"G"_s, 1, 4, 5000, at(-1)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))}, 0,
         true, GateVerdict::Wait, 0},
        {"earlier bid open, last moment reached",
         {Task(u"p"_s, u"G"_s, 1, 4, 5000, at(-1)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(2))}, 0,
         true, GateVerdict::BidUnsure, 0},
        {"earlier bid ends in the same second",
         {Task(u"p"_s, u"G"_s, 1, 4, 5000, at(5)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))}, 0,
         true, GateVerdict::BidUnsure, 0},
        {"no result is ever read",
         {Task(u"p"_s, u"G"_s, 1, 4, 5000, at(-1)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))}, 0,
         false, GateVerdict::BidUnsure, 0},
        {"an earlier-ending member still to be bid: wait",
         {Task(u"e"_s, u"G"_s, 1, 2, 5000, at(30)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(60))}, 0,
         true, GateVerdict::Wait, 0},
        {"a later-ending member still to be bid is not waited for",
         {Task(u"e"_s, u"G"_s, 1, 2, 5000, at(90)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(60))}, 0,
         true, GateVerdict::Bid, 0},
        {"open bid cannot fill wanted 2",
         {Task(u"p"_s, u"G"_s, 2, 4, 5000, at(-1)), Task(u"t"_s, u"G"_s, 2, 2, 5000, at(5))}, 0,
         true, GateVerdict::Bid, 0},
        {"budget passed by one yen",
         {won, Task(u"p"_s, {}, 1, 4, 2000, at(60)), Task(u"t"_s, {}, 1, 2, 3001, at(5))}, 9000,
         true, GateVerdict::OverBudget, 0},
        {"budget reached exactly",
         {won, Task(u"p"_s, {}, 1, 4, 2000, at(60)), Task(u"t"_s, {}, 1, 2, 3000, at(5))}, 9000,
         true, GateVerdict::Bid, 0},
        {"budget 0 is none", {Task(u"t"_s, {}, 1, 2, 999999, at(5))}, 0, true, GateVerdict::Bid, 0},
        {"a bid both may win still keeps the budget",
         {Task(u"p"_s, u"G"_s, 1, 4, 5000, at(5)), Task(u"t"_s, u"G"_s, 1, 2, 5000, at(5))}, 9999,
         true, GateVerdict::OverBudget, 0},
    };
    for (const Case& c : cases) {
        // The due task is always placed last in a case, so its index follows from the size.
        const int index = int(c.tasks.size()) - 1;
        const GateDecision d = DecideBidGate(c.tasks, index, now, c.budget, c.resultsRead);
        EXPECT_EQ(int(d.verdict), int(c.verdict)) << c.name;
        if (c.verdict == GateVerdict::HoldGroup) {
            EXPECT_EQ(int(d.hold.size()), c.held) << c.name;
            // The held tasks include the due one, at the end of the list, but not the member
            // already won: three tasks with one win give two held.
            EXPECT_EQ(d.hold.back(), index) << c.name;
        }
        if (c.verdict == GateVerdict::Wait) {
            // Each case that waits lists the member it waits for first, hence index 0.
            EXPECT_EQ(d.awaited, 0) << c.name;
        }
    }
    EXPECT_EQ(GroupReachedLine(u"G"_s, 2), u"グループ「G」は目標数に達したため、残りの 2 件を保留にしました。"_s);
    // The amount is passed as plain yen and shown with a thousands separator.
    EXPECT_EQ(OverBudgetLine(30000), u"今月の予算（30,000 円）を超えるため入札しませんでした。"_s);
}
