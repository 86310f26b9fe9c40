// The end of an auction checked against the simulator: when the item cannot be read at the
// moment its end time passes, the task is not recorded as ended; the page is asked again after
// a wait, and an auction that was extended meanwhile is bid on at its new moment.
#include "ItemSim.h"
#include "sites/BidEngine.h"
#include "app/Registration.h"
#include "app/TourDepsFactory.h"
#include "tour/Tour.h"

#include <QCoreApplication>
#include <QDir>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// Records the bids the tour hands over (the bid itself is the engines' own tests' matter).
class RecordingEngine final : public BidEngine {
public:
    RecordingEngine() : BidEngine(EngineDeps{}) {}
    QString SiteId() const override { return u"YAHOO"_s; }
    int Bid(int taskIndex, QString& message, int& stateCode, bool) override {
        if (message == PreDisplayMessage()) return 0;
        bids.push_back(taskIndex);
        stateCode = TaskState::BidPlaced;
        return 0;
    }
    bool Login(LoginMode, const QString&, const QString&, QString*) override { return true; }
    std::vector<int> bids;
};

class EndReRead : public qvtest::ItemSim {
protected:
    void SetUp() override {
        ItemSim::SetUp();
        WireContextToSimulator();
        ctx.startup.dataFolder = dir.path();
        QDir().mkpath(dir.path() + u"/Bench"_s);
        ctx.settings.tourStyle = 0;
        Scenario(R"({"items": {
            "x500000001": {"title": "延長される時計", "price": 1000, "startPrice": 500,
                           "bids": 1, "autoExtension": true, "endsInSeconds": 20},
            "x500000002": {"title": "遠い時計", "price": 800, "endsInSeconds": 90000}}})");
        for (const char* key : {"x500000001", "x500000002"}) {
            ASSERT_TRUE(ResolveItem(ctx, {}, QString::fromLatin1(key)));
            const int i = RegisterTaskFromItem(ctx, kCurrentItemSlot, false);
            ASSERT_GE(i, 0);
            BidTask& t = ctx.tasks.at(i);
            t.Enabled = true;
            t.BidTime = 5;
            t.BidPrice = YenToCurrency(5000);
            t.Alarm = false;
        }
        TourDeps d = MakeTourDeps(
            ctx, window, tray, sound, nullptr,
            [this](const QString& site) -> BidEngine* {
                return site == u"YAHOO"_s ? &engine : nullptr;
            },
            nullptr, nullptr, nullptr, [] { return 0; });
        tour = std::make_unique<Tour>(d);
    }
    int Index() const { return ctx.tasks.FindTask(u"YAHOO"_s, u"x500000001"_s); }
    int PageReads() { return RequestsTo(u"/jp/auction/x500000001"_s); }
    void Step() {
        clock.AdvanceMs(1000);
        tour->TourStep();
    }

    qvtest::TempDir dir;
    HeadlessTourWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    RecordingEngine engine;
    std::unique_ptr<Tour> tour;
};

} // namespace

TEST_F(EndReRead, AnExtendedAuctionWhosePageFailedAtItsEndIsStillBidOn) {
    const QDateTime firstEnd = ctx.tasks.at(Index()).EndTime;
    // The item page and the web service fail from here on; the end passes while the tour is
    // not running (the window's one-second pass checks it).
    Scenario(R"({"items": {"x500000001": {"status": 500, "apiError": "104"}}})");
    clock.AdvanceMs(clock.Now().msecsTo(firstEnd) + 1000);
    ASSERT_GT(clock.Now(), firstEnd);
    const int readsBefore = PageReads();
    EXPECT_TRUE(tour->RecheckEnd(Index()));
    EXPECT_GT(PageReads(), readsBefore);
    // Nothing says the auction ended: the task is not recorded as ended.
    EXPECT_EQ(ctx.tasks.at(Index()).State, TaskState::Stopped);
    EXPECT_EQ(tour->PendingEndChecks(), 1);

    // No further read before the wait of 15 s is over, whoever asks.
    const int readsAfterFailure = PageReads();
    for (int s = 0; s < 14; ++s) {
        clock.AdvanceMs(1000);
        tour->RetryDueEndChecks();
        tour->RefreshRemainingTimes();
    }
    EXPECT_EQ(PageReads(), readsAfterFailure);
    EXPECT_EQ(ctx.tasks.at(Index()).State, TaskState::Stopped);

    // A bid in the last minutes moved the end five minutes on; the page answers again.
    Scenario(R"({"items": {"x500000001": {"status": 200, "apiError": null,
                                          "endsInSeconds": 300}}})");
    const QDateTime newEnd = clock.Now().addSecs(300);
    clock.AdvanceMs(1000);
    tour->RetryDueEndChecks();
    EXPECT_GT(PageReads(), readsAfterFailure);
    EXPECT_EQ(tour->PendingEndChecks(), 0);
    EXPECT_EQ(ctx.tasks.at(Index()).State, TaskState::Stopped);
    EXPECT_LE(qAbs(ctx.tasks.at(Index()).EndTime.secsTo(newEnd)), 1);
    EXPECT_NE(window.remainingTexts[Index()], u"終了"_s);

    // The task is still biddable: the tour watches it and bids five seconds before the new end.
    ASSERT_TRUE(tour->StartTour(false));
    EXPECT_EQ(ctx.tasks.at(Index()).State, TaskState::Watching);
    while (engine.bids.empty() && clock.Now() < newEnd) Step();
    ASSERT_EQ(engine.bids.size(), 1u);
    EXPECT_EQ(engine.bids[0], Index());
    EXPECT_LE(clock.Now().secsTo(newEnd), 5);
    EXPECT_GT(clock.Now().secsTo(newEnd), 0);
}

TEST_F(EndReRead, AnAuctionTheSiteSaysHasEndedIsEndedAtOnce) {
    const QDateTime end = ctx.tasks.at(Index()).EndTime;
    clock.AdvanceMs(clock.Now().msecsTo(end) + 1000);
    EXPECT_TRUE(tour->RecheckEnd(Index()));
    EXPECT_EQ(ctx.tasks.at(Index()).State, TaskState::Ended);
    EXPECT_EQ(tour->PendingEndChecks(), 0);
    EXPECT_EQ(window.remainingTexts[Index()], u"終了"_s);
    // An ended task is not read again.
    const int reads = PageReads();
    EXPECT_FALSE(tour->RecheckEnd(Index()));
    EXPECT_EQ(PageReads(), reads);
}

