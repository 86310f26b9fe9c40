/*
 * Checks an in-memory task list and the helpers that read and edit comma-separated option strings.
 * The tests build small lists from one task factory, run an operation and compare the remaining
 * keys, usually joined into one string so that both content and order are checked. Two kinds of
 * listener stand behind the list: a relay that passes its announcements on to a headless host,
 * whose fields show the visible effect, and a recorder that writes down the announcements
 * themselves. A removal is announced in two steps, and the refresh state returned by the first is
 * handed back in the second.
 */
#include "app/TaskListRelay.h"
#include "ports/HeadlessHost.h"
#include "tasks/TaskList.h"

#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

using namespace qv;

namespace {
// Builds a task with just enough data for lookup and sorting. The address ends with the key, so
// tasks with different keys can be told apart by the end of their address. Without an end time the
// task gets ZeroDate(), which sorts before real dates.
BidTask Task(const QString& site, const QString& key, const QDateTime& end = ZeroDate())
{
    BidTask t;
    t.Site = site;
    t.AuctionKey = key;
    t.Url[0] = QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/") + key;
    t.EndTime = end;
    return t;
}
} // namespace

// The key a1 is used on both sites, so a lookup by key alone would return row 0 for the RAKUTEN
// task instead of row 1. The site can be given as text or as a site row constant. The text is
// compared case-sensitively, and -1 means not found, also for an empty list.
TEST(TaskList, FindTaskBySiteIdOrRowAndByUrlSuffix)
{
    TaskList list;
    EXPECT_EQ(list.FindTask(QStringLiteral("YAHOO"), QStringLiteral("a1")), -1);
    EXPECT_EQ(list.FindTaskByUrl(QStringLiteral("x")), -1);
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("a1")));
    list.AppendTask(Task(QStringLiteral("RAKUTEN"), QStringLiteral("a1")));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("b2")));
    EXPECT_EQ(list.FindTask(QStringLiteral("RAKUTEN"), QStringLiteral("a1")), 1);
    EXPECT_EQ(list.FindTask(kSiteRowRakuten, QStringLiteral("a1")), 1);
    EXPECT_EQ(list.FindTask(kSiteRowYahoo, QStringLiteral("b2")), 2);
    EXPECT_EQ(list.FindTask(QStringLiteral("yahoo"), QStringLiteral("b2")), -1);

    const QString url = list.at(2).Url[0];
    EXPECT_EQ(list.FindTaskByUrl(url), 2);
    // The stored address has to be the end of the searched one: a redirect prefix in front still
    // matches, but anything appended, as in the next check, does not.
    EXPECT_EQ(list.FindTaskByUrl(QStringLiteral("http://redirect/?u=") + url), 2);
    EXPECT_EQ(list.FindTaskByUrl(url + QStringLiteral("&x=1")), -1);
}

// Seen from 12:00:30, the whole minutes until the end are 60 for late, 2 for sameA (12:02:10) and
// sameB (12:02:55), and -10 for ended. Equal minutes leave the order of insertion in place.
TEST(TaskList, SortByEndTimeIsStableByWholeMinutes)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0, 30));
    TaskList list;
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("late"), now.addSecs(3600)));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("sameA"), now.addSecs(100)));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("ended"), now.addSecs(-600)));
    // 12:02:05 and 12:02:55 lie in the same minute: their order stays.
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("sameB"), now.addSecs(145)));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("zero"), ZeroDate()));
    list.SortByEndTime(now);
    QStringList order;
    for (const BidTask& t : list.Tasks())
        order << t.AuctionKey;
    EXPECT_EQ(order.join(','), QStringLiteral("zero,ended,sameA,sameB,late"));
    // Minute boundaries, not elapsed minutes: 12:00:59 -> 12:01:00 counts one.
    EXPECT_EQ(TaskList::MinutesUntil(QDateTime(QDate(2026, 1, 1), QTime(12, 0, 59)),
                                     QDateTime(QDate(2026, 1, 1), QTime(12, 1, 0))),
              1);
}

TEST(TaskList, IsModifiedComparesOnlyTheListedFields)
{
    TaskList list;
    EXPECT_FALSE(list.IsModified());
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("a1")));
    EXPECT_TRUE(list.IsModified()); // empty snapshot
    list.TakeSnapshot();
    EXPECT_FALSE(list.IsModified());

    // These four fields can change without the list counting as unsaved. They are set together, so
    // a comparison that included even one of them would fail the check below.
    list.at(0).Account = QStringLiteral("other");
    list.at(0).Bids = 9;
    list.at(0).Seller = QStringLiteral("s");
    list.at(0).SellerLocation = QStringLiteral("l");
    EXPECT_FALSE(list.IsModified());

    list.at(0).BidPrice = YenToCurrency(1);
    EXPECT_TRUE(list.IsModified());
    list.TakeSnapshot();
    // The new snapshot clears the effect of the price change, so the next result depends on
    // LastTour alone.
    list.at(0).LastTour = QDateTime(QDate(2026, 1, 1), QTime(1, 0));
    EXPECT_TRUE(list.IsModified());

    // After every task is deleted the list is not modified, whatever the snapshot holds.
    list.DeleteTask(0, false);
    EXPECT_FALSE(list.IsModified());
}

// Host, relay and list are declared in this order because destruction runs backwards: the list
// goes before the listener it points to, and the relay before its host.
TEST(TaskList, DeleteWithRedrawSelectsSameRowAndRestoresRefresh)
{
    HeadlessHost host;
    TaskListRelay relay{host};
    TaskList list(&relay);
    for (const char* k : {"a", "b", "c"})
        list.AppendTask(Task(QStringLiteral("YAHOO"), QString::fromLatin1(k)));
    // Starting with the refresh off shows that a deletion puts back the earlier state; code that
    // simply switched the refresh on afterwards would fail.
    host.displayRefreshRunning = false;
    list.DeleteTask(1, true);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.at(1).AuctionKey, QStringLiteral("c"));
    EXPECT_EQ(host.selectedRow, 1);
    EXPECT_FALSE(host.displayRefreshRunning); // previous state restored
    // Row 1 is now the last one, so the selection moves up to row 0, the new last row.
    list.DeleteTask(1, true);
    EXPECT_EQ(host.selectedRow, 0);
    list.DeleteTask(5, true); // out of range: nothing
    EXPECT_EQ(list.Count(), 1);
}

TEST(TaskList, BulkOperations)
{
    HeadlessHost host;
    TaskListRelay relay{host};
    TaskList list(&relay);
    for (int i = 0; i < 5; ++i) {
        BidTask t = Task(QStringLiteral("YAHOO"), QString::number(i));
        t.State = qint16(i % 3); // 0,1,2,0,1
        list.AppendTask(t);
    }
    // Among the states 0,1,2,0,1 only 2 occurs once, which fits a count of 1. The deletion below
    // takes keys 1 and 4, the two tasks in state 1.
    EXPECT_EQ(list.CountWatching(), 1);
    list.DeleteEndedTasks();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.at(0).AuctionKey, QStringLiteral("0"));
    EXPECT_EQ(list.at(1).AuctionKey, QStringLiteral("2"));
    EXPECT_EQ(list.at(2).AuctionKey, QStringLiteral("3"));
    list.SetAllEnabled(false);
    // With every task disabled first, the toggle must enable row 1 alone, and the host must be
    // told to render just that row.
    list.ToggleHold(1);
    EXPECT_FALSE(list.at(0).Enabled);
    EXPECT_TRUE(list.at(1).Enabled);
    EXPECT_EQ(host.renderedRows.back(), 1);
}

TEST(TaskOptions, LookupAddAndRemove)
{
    EXPECT_EQ(OptionValue(QStringLiteral("NoBid=True,FromHtml=True"), QStringLiteral("FromHtml")),
              QStringLiteral("True"));
    // Option names are case-sensitive; a name that is not found gives a result that tests as
    // false.
    EXPECT_FALSE(OptionValue(QStringLiteral("fromhtml=True"), QStringLiteral("FromHtml")));
    EXPECT_EQ(AddOption(QString(), QStringLiteral("A=1")), QStringLiteral("A=1"));
    EXPECT_EQ(AddOption(QStringLiteral("A=1"), QStringLiteral("B=2")), QStringLiteral("A=1,B=2"));

    struct Case { const char* in; const char* out; };
    const Case cases[] = {
        {"NoBid=True,FromHtml=True", "FromHtml=True"},
        {"FromHtml=True,NoBid=True", "FromHtml=True"},
        {"NoBid=True", ""},
        // Nothing matches: the list is kept as it is.
        {"FromHtml=True", "FromHtml=True"},
        {"", ""},
    };
    // The pattern NoBid=* removes an item whatever its value. The comma next to it must go too,
    // whether the item stood first or last.
    for (const Case& c : cases)
        EXPECT_EQ(RemoveOption(QString::fromUtf8(c.in), QStringLiteral("NoBid=*")), QString::fromUtf8(c.out))
            << c.in;
}

TEST(TaskList, DeleteEndedTasksRemovesEveryEndedTaskRowZeroIncluded)
{
    HeadlessHost host;
    TaskListRelay relay{host};
    TaskList list(&relay);
    // Each key equals the task's starting row. Ended tasks sit at row 0, side by side at rows 2
    // and 3, and at the last row, where a loop that mishandles shifting indexes would skip one or
    // run past the end.
    const qint16 states[] = {TaskState::Ended, TaskState::Stopped, TaskState::Ended, TaskState::Ended,
                             TaskState::Watching, TaskState::Won, TaskState::Ended};
    int n = 0;
    for (qint16 s : states) {
        BidTask t = Task(QStringLiteral("YAHOO"), QString::number(n++));
        t.State = s;
        list.AppendTask(t);
    }
    list.DeleteEndedTasks();
    QStringList left;
    for (const BidTask& t : list.Tasks())
        left << t.AuctionKey;
    EXPECT_EQ(left.join(','), QStringLiteral("1,4,5"));
}

TEST(TaskList, SortByEndTimeOrdersAcrossDaysAndKeepsFortyOfTheSameMinuteInOrder)
{
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0, 30));
    TaskList list;
    // Different days whose times of day run the other way.
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("day3"),
                         QDateTime(QDate(2026, 12, 16), QTime(8, 0))));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("day2"),
                         QDateTime(QDate(2026, 12, 15), QTime(23, 0))));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("yesterday"),
                         QDateTime(QDate(2026, 12, 13), QTime(23, 59))));
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("nextYear"),
                         QDateTime(QDate(2027, 1, 2), QTime(0, 1))));
    // Forty tasks ending within the minute 13:00, their seconds running backwards, mixed with
    // tasks of other minutes.
    QStringList sameMinute;
    // Keys m00 to m39 get the seconds 59 down to 20, so sorting by exact time would reverse them.
    // Forty entries matter because an unstable sort can happen to keep the order of a short list.
    for (int i = 0; i < 40; ++i) {
        const QString key = QStringLiteral("m%1").arg(i, 2, 10, QLatin1Char('0'));
        sameMinute << key;
        list.AppendTask(Task(QStringLiteral("YAHOO"), key,
                             QDateTime(QDate(2026, 12, 14), QTime(13, 0, 59 - i))));
        // Adds a task after i = 3, 11, 19, 27 and 35. Integer division makes their minutes fall as
        // i grows: i = 3 gives 1 + 37 / 8 = 5, so 13:05, while i = 35 gives 13:01. Sorted, they
        // therefore come out in reverse order of insertion.
        if (i % 8 == 3)
            list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("later%1").arg(i),
                                 QDateTime(QDate(2026, 12, 14), QTime(13, 1 + (40 - i) / 8))));
    }
    list.SortByEndTime(now);
    QStringList order;
    for (const BidTask& t : list.Tasks())
        order << t.AuctionKey;
    const QStringList expected = QStringList{QStringLiteral("yesterday")} + sameMinute +
                                 QStringList{QStringLiteral("later35"), QStringLiteral("later27"),
                                             QStringLiteral("later19"), QStringLiteral("later11"),
                                             QStringLiteral("later3"), QStringLiteral("day2"),
                                             QStringLiteral("day3"), QStringLiteral("nextYear")};
    EXPECT_EQ(order, expected);
}

namespace {
// Writes down what the list announces, one line per announcement.
class RecordingListener final : public TaskListListener {
public:
    QStringList heard;
    bool refreshRunning = true;
    // Stops the refresh and returns whether it was running. The list must keep that answer and
    // pass it to TaskRemoved, the only place where the state is restored.
    bool TaskRemoving(int index) override {
        heard << QStringLiteral("removing %1").arg(index);
        const bool was = refreshRunning;
        refreshRunning = false;
        return was;
    }
    void TaskRemoved(int index, bool redraw, int selectRow, bool wasRunning) override {
        heard << QStringLiteral("removed %1 redraw=%2 select=%3").arg(index).arg(redraw).arg(selectRow);
        refreshRunning = wasRunning;
    }
    void TasksChanged() override { heard << QStringLiteral("changed"); }
    void TaskChanged(int index) override { heard << QStringLiteral("task %1").arg(index); }
};
} // namespace

TEST(TaskList, AnnouncesEachOperationToItsListener)
{
    struct Case {
        const char* what;
        std::function<void(TaskList&)> run;
        const char* heard; // announcements joined by "; "
        int countAfter;
    };
    // The announced selection is the smaller of the removed index and the new last row: removing
    // row 3 of 4 selects 2, removing row 1 selects 1. Deleting ended tasks works from the bottom
    // up, so row 1 keeps its index after row 3 is gone, and ends with a single "changed". Calls
    // with an invalid index announce nothing.
    const Case cases[] = {
        {"delete with redraw", [](TaskList& l) { l.DeleteTask(1, true); },
         "removing 1; removed 1 redraw=1 select=1", 3},
        {"delete the last with redraw", [](TaskList& l) { l.DeleteTask(3, true); },
         "removing 3; removed 3 redraw=1 select=2", 3},
        {"delete without redraw", [](TaskList& l) { l.DeleteTask(0, false); },
         "removing 0; removed 0 redraw=0 select=0", 3},
        {"delete out of range", [](TaskList& l) { l.DeleteTask(4, true); }, "", 4},
        {"delete ended (rows 1 and 3)", [](TaskList& l) { l.DeleteEndedTasks(); },
         "removing 3; removed 3 redraw=0 select=2; removing 1; removed 1 redraw=0 select=1; changed", 2},
        {"hold all", [](TaskList& l) { l.SetAllEnabled(false); }, "changed", 4},
        {"toggle hold", [](TaskList& l) { l.ToggleHold(2); }, "task 2", 4},
        {"toggle hold out of range", [](TaskList& l) { l.ToggleHold(-1); }, "", 4},
    };
    // A new listener and list for each case keep announcements and deletions from carrying over
    // into the next.
    for (const Case& c : cases) {
        RecordingListener listener;
        TaskList list(&listener);
        for (int i = 0; i < 4; ++i) {
            BidTask t = Task(QStringLiteral("YAHOO"), QString::number(i));
            t.State = i % 2 == 1 ? TaskState::Ended : TaskState::Stopped;
            list.AppendTask(t);
        }
        c.run(list);
        EXPECT_EQ(listener.heard.join(QStringLiteral("; ")), QString::fromUtf8(c.heard)) << c.what;
        EXPECT_EQ(list.Count(), c.countAfter) << c.what;
        EXPECT_TRUE(listener.refreshRunning) << c.what; // the refresh runs again afterwards
    }
    // Deleting the only task with redraw selects nothing.
    RecordingListener listener;
    TaskList list(&listener);
    list.AppendTask(Task(QStringLiteral("YAHOO"), QStringLiteral("only")));
    // The list is empty afterwards, so its last row, and with it the selection, is 0 - 1 = -1.
    list.DeleteTask(0, true);
    EXPECT_EQ(listener.heard.join(QStringLiteral("; ")),
              QStringLiteral("removing 0; removed 0 redraw=1 select=-1"));
}
