// Bid groups and the monthly budget through the real tour, result reader and refresh against the
// simulator on a clock the test moves: a group of three that wants one (the first won, the rest
// held and never bid), a group that wants two after a lost first auction, two group auctions
// that end in the same second (both bid, and the console says both may be won), a group task
// that waits for an earlier result, and budgets that the next bid would pass or reach exactly.
//
// The bids are placed by an engine that makes the account the simulator's high bidder through
// its control, as in results_test.cpp; the decisions, the result reads and the tour are the
// program's.
#include "ItemSim.h"
#include "SimHighBidderEngine.h"
#include "sites/BidEngine.h"
#include "tasks/TaskGroup.h"
#include "tasks/TaskListFile.h"
#include "tasks/TaskResult.h"
#include "tour/BidGate.h"
#include "app/Registration.h"
#include "app/TourDepsFactory.h"
#include "tour/Tour.h"

#include <QCoreApplication>
#include <QDir>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

class BidGroups : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        ctx.settings.tourStyle = 0;
        ctx.settings.yahooEmail = u"bidder1"_s;
        TourDeps d = MakeTourDeps(
            ctx, window, tray, sound, nullptr,
            [this](const QString& site) -> BidEngine* { return site == u"YAHOO"_s ? &yahoo : nullptr; },
            nullptr, nullptr, nullptr, [] { return 0; });
        d.readResult = MakeResultReader(ctx, d.engineFor, nullptr);
        tour = std::make_unique<Tour>(d);
    }
    // Items ending `secs` seconds from now, priced `price` yen.
    void Items(std::initializer_list<std::tuple<const char*, int, int>> items) {
        QJsonObject all;
        for (const auto& [key, secs, price] : items)
            all.insert(QString::fromLatin1(key),
                       QJsonObject{{"title", u"品物 "_s + QString::fromLatin1(key)},
                                   {"price", price},
                                   {"startPrice", 100},
                                   {"bids", 1},
                                   {"endsInSeconds", secs}});
        server.Scenario().Merge(QJsonObject{{"items", all}});
    }
    void Register(const char* key, qint64 bidYen, const QString& group, int want, int bidTime = 5) {
        ASSERT_TRUE(ResolveItem(ctx, {}, QString::fromLatin1(key))) << key;
        const int i = RegisterTaskFromItem(ctx, kCurrentItemSlot, false);
        ASSERT_GE(i, 0) << key;
        BidTask& t = ctx.tasks.at(i);
        t.Enabled = true;
        t.BidTime = bidTime;
        t.BidPrice = YenToCurrency(bidYen);
        t.Alarm = false;
        SetTaskGroup(t, group, want);
    }
    // Runs the tour to its end (at most an hour); `each` runs after every step.
    void Run(const std::function<void()>& each = {}) {
        ASSERT_TRUE(tour->StartTour(false));
        for (int s = 0; s < 3600 && tour->IsRunning(); ++s) {
            clock.AdvanceMs(1000);
            tour->TourStep();
            if (each) each();
        }
        ASSERT_FALSE(tour->IsRunning()) << ctx.console.Text().toStdString();
    }
    void Outbid(const QString& key, const QString& bidder, qint64 price) {
        sim::SimRequest r;
        r.method = u"POST"_s;
        r.path = "/_sim/highbidder";
        r.body = QJsonDocument(QJsonObject{{"item", key}, {"bidder", bidder}, {"price", double(price)}})
                     .toJson(QJsonDocument::Compact);
        ASSERT_EQ(server.Handle(r).status, 200);
    }
    const BidTask& Task(const char* key) {
        const int i = ctx.tasks.FindTask(u"YAHOO"_s, QString::fromLatin1(key));
        EXPECT_GE(i, 0) << key;
        return ctx.tasks.at(std::max(i, 0));
    }
    QStringList ConsoleLines() const {
        QStringList out;
        for (const QString& l : ctx.console.Text().split(u"\r\n"_s))
            if (l.startsWith(u'[') && l.size() > 11) out << l.mid(11);
        return out;
    }
    bool HasLine(const QString& line) const { return ConsoleLines().contains(line); }
    int BidLines(const char* key) {
        return int(ConsoleLines().filter(Task(key).Title + u" に、"_s).size());
    }

    qvtest::TempDir dir;
    HeadlessTourWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    qvtest::SimHighBidderEngine yahoo{u"YAHOO"_s, server, ctx.tasks, u"bidder1"_s, true};
    std::unique_ptr<Tour> tour;
};

} // namespace

TEST_F(BidGroups, WantedOneFirstWonTheOthersAreHeldAndNeverBid) {
    Items({{"x700000001", 60, 3000}, {"x700000002", 120, 3100}, {"x700000003", 180, 3200}});
    Register("x700000001", 5000, u"レンズ"_s, 1);
    Register("x700000002", 5000, u"レンズ"_s, 1);
    Register("x700000003", 5000, u"レンズ"_s, 1);
    Run();
    EXPECT_EQ(yahoo.bidKeys, QStringList{u"x700000001"_s});
    EXPECT_EQ(Task("x700000001").State, TaskState::ResultWon);
    EXPECT_EQ(FinalPriceOf(Task("x700000001")), 3000);
    for (const char* key : {"x700000002", "x700000003"}) {
        EXPECT_FALSE(Task(key).Enabled) << key;      // on hold
        EXPECT_EQ(Task(key).State, TaskState::Stopped) << key;
        EXPECT_EQ(BidLines(key), 0) << key;
    }
    EXPECT_TRUE(HasLine(u"グループ「レンズ」は目標数に達したため、残りの 2 件を保留にしました。"_s))
        << ctx.console.Text().toStdString();
    // Saved and read again, the held tasks keep their group.
    const QString list = dir.file(u"g.qvtask"_s);
    ASSERT_TRUE(WriteTaskListFile(list, ctx.tasks.Tasks()));
    const TaskFileData back = ReadTaskListFile(list);
    ASSERT_EQ(back.status, TaskFileStatus::Ok);
    EXPECT_EQ(back.tasks, ctx.tasks.Tasks());
    EXPECT_EQ(GroupNameOf(back.tasks[2]), u"レンズ"_s);
}

TEST_F(BidGroups, WantedTwoFirstLostTheNextTwoAreBid) {
    Items({{"x700000011", 60, 3000}, {"x700000012", 120, 3100}, {"x700000013", 180, 3200}});
    Register("x700000011", 5000, u"G2"_s, 2);
    Register("x700000012", 5000, u"G2"_s, 2);
    Register("x700000013", 5000, u"G2"_s, 2);
    bool outbid = false;
    Run([&] {
        if (!outbid && Task("x700000011").State == TaskState::BidPlaced) {
            Outbid(u"x700000011"_s, u"rival"_s, 5500);
            outbid = true;
        }
    });
    EXPECT_EQ(yahoo.bidKeys, (QStringList{u"x700000011"_s, u"x700000012"_s, u"x700000013"_s}));
    EXPECT_EQ(Task("x700000011").State, TaskState::ResultLost);
    EXPECT_EQ(Task("x700000012").State, TaskState::ResultWon);
    EXPECT_EQ(Task("x700000013").State, TaskState::ResultWon);
    // Two won out of two wanted: nothing left to hold, and no hold line.
    EXPECT_TRUE(ConsoleLines().filter(u"目標数に達した"_s).isEmpty());
}

TEST_F(BidGroups, TwoGroupAuctionsEndingInTheSameSecondAreBothBidAndTheConsoleSaysSo) {
    Items({{"x700000021", 60, 3000}, {"x700000022", 60, 3100}});
    Register("x700000021", 5000, u"同時"_s, 1);
    Register("x700000022", 5000, u"同時"_s, 1);
    Run();
    EXPECT_EQ(yahoo.bidKeys.size(), 2);
    EXPECT_EQ(Task("x700000021").State, TaskState::ResultWon);
    EXPECT_EQ(Task("x700000022").State, TaskState::ResultWon); // both won: possible, and said
    const QString second = yahoo.bidKeys.value(1) == u"x700000022"_s ? Task("x700000022").Title
                                                                     : Task("x700000021").Title;
    EXPECT_TRUE(HasLine(GroupBothMayWinLine(u"同時"_s, second))) << ctx.console.Text().toStdString();
    EXPECT_TRUE(GroupBothMayWinLine(u"同時"_s, second).contains(u"両方とも落札になることがあります"_s));
}

TEST_F(BidGroups, ALaterBidMomentWaitsForTheEarlierResultAndIsHeldAfterAWin) {
    // The second auction's bid moment (30 s before its end) comes 10 s before the first ends.
    Items({{"x700000031", 60, 3000}, {"x700000032", 80, 3100}});
    Register("x700000031", 5000, u"待つ"_s, 1);
    Register("x700000032", 5000, u"待つ"_s, 1, 30);
    Run();
    EXPECT_EQ(yahoo.bidKeys, QStringList{u"x700000031"_s});
    EXPECT_EQ(Task("x700000031").State, TaskState::ResultWon);
    EXPECT_FALSE(Task("x700000032").Enabled);
    EXPECT_TRUE(HasLine(GroupWaitLine(u"待つ"_s, Task("x700000032").Title)))
        << ctx.console.Text().toStdString();
    EXPECT_TRUE(HasLine(u"グループ「待つ」は目標数に達したため、残りの 1 件を保留にしました。"_s));
}

TEST_F(BidGroups, AWaitThatCannotGetTheResultInTimeBidsAtTheLastMoment) {
    // The first page never shows the end: its result cannot come, so the second is bid on
    // at its last moment (2 s before its end) and the console says that both may be won.
    Scenario(R"({"items": {
        "x700000041": {"title": "終わらない", "price": 3000, "startPrice": 100, "bids": 1,
                       "endsInSeconds": 60, "missingMarkers": ["このオークションは終了しています"]},
        "x700000042": {"title": "次の品", "price": 3100, "startPrice": 100, "bids": 1,
                       "endsInSeconds": 80}}})");
    Register("x700000041", 5000, u"待つ"_s, 1);
    Register("x700000042", 5000, u"待つ"_s, 1, 30);
    const QDateTime end = Task("x700000042").EndTime;
    QDateTime secondBid;
    Run([&] {
        if (!secondBid.isValid() && yahoo.bidKeys.size() == 2) secondBid = clock.Now();
    });
    ASSERT_EQ(yahoo.bidKeys, (QStringList{u"x700000041"_s, u"x700000042"_s}));
    // Within the last moments before the end, after every earlier step waited.
    EXPECT_GE(secondBid, end.addSecs(-kGateLastLeadSeconds - 1));
    EXPECT_LT(secondBid, end) << ctx.console.Text().toStdString();
    EXPECT_TRUE(HasLine(GroupWaitLine(u"待つ"_s, u"次の品"_s)));
    EXPECT_TRUE(HasLine(GroupBothMayWinLine(u"待つ"_s, u"次の品"_s))) << ctx.console.Text().toStdString();
    EXPECT_EQ(Task("x700000042").State, TaskState::ResultWon);
}

TEST_F(BidGroups, ABudgetTheNextBidWouldPassIsNotBidAndOneReachedExactlyIs) {
    // The first bid (8,000 yen) is still open when the next two are due; once it is won at
    // 6,000 yen, the final price counts instead.
    ctx.settings.budget = 15000;
    Items({{"x700000051", 60, 6000}, {"x700000052", 62, 1000}, {"x700000053", 63, 1000},
           {"x700000054", 200, 1000}, {"x700000055", 260, 1000}});
    Register("x700000051", 8000, {}, 1);
    Register("x700000052", 7001, {}, 1); // open 8,000 + 7,001 > 15,000: not bid
    Register("x700000053", 7000, {}, 1); // open 8,000 + 7,000 = 15,000: bid
    Register("x700000054", 8000, {}, 1); // won 6,000 + 1,000, + 8,000 = 15,000: bid
    Register("x700000055", 7001, {}, 1); // won 6,000 + 1,000 + 1,000, + 7,001 > 15,000
    // The states each task had after a step (the failed one that ends before the tour does then
    // becomes "ended", as every failed bid does).
    QHash<QString, QList<int>> states;
    Run([&] {
        for (const BidTask& t : ctx.tasks.Tasks())
            if (!states[t.AuctionKey].contains(t.State)) states[t.AuctionKey] << t.State;
    });
    const QString over = u"今月の予算（15,000 円）を超えるため入札しませんでした。"_s;
    for (const char* key : {"x700000052", "x700000055"}) {
        EXPECT_EQ(states.value(QString::fromLatin1(key)).mid(0, 2),
                  (QList<int>{TaskState::Watching, TaskState::Failed}))
            << key << ctx.console.Text().toStdString();
        EXPECT_EQ(BidLines(key), 0) << key;
    }
    EXPECT_EQ(ConsoleLines().count(over), 2) << ctx.console.Text().toStdString();
    EXPECT_EQ(Task("x700000053").State, TaskState::ResultWon);
    EXPECT_EQ(Task("x700000054").State, TaskState::ResultWon);
    EXPECT_EQ(yahoo.bidKeys, (QStringList{u"x700000051"_s, u"x700000053"_s, u"x700000054"_s}));
    EXPECT_EQ(MonthWonTotalYen(ctx.tasks.Tasks(), clock.Now()), 8000);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
