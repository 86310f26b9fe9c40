// The tour's result reads on a clock the test moves: the item page of an auction the program
// bid on is read once its end has passed, again at growing intervals while it tells nothing,
// and the result (won, lost, or not known after 30 minutes) is recorded and reported; the tour
// goes on until every placed bid has its result.
#include "TourFixture.h"
#include "tasks/TaskResult.h"

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

class TourResult : public qvtest::TourFixture {
protected:
    void SetUp() override {
        TourFixture::SetUp();
        TourDeps d = tour->Deps();
        d.readResult = [this](int i) {
            reads.push_back(clock.Now());
            readIndexes.push_back(i);
            return page;
        };
        tour = std::make_unique<Tour>(d);
    }
    static AuctionResultPage Ended(std::optional<bool> won, qint64 price, QString highBidder) {
        AuctionResultPage p;
        p.status = AuctionResultPage::Status::Ended;
        p.accountWon = won;
        p.finalPrice = price;
        p.highBidder = std::move(highBidder);
        return p;
    }
    // Steps of one second until `pred` holds or `seconds` pass; true when it held.
    bool StepUntil(const std::function<bool()>& pred, int seconds) {
        for (int k = 0; k < seconds; ++k) {
            if (pred()) return true;
            Step(1000);
        }
        return pred();
    }
    // A task bid on 5 s before an end 20 s away, the bid placed.
    BidTask& BidOn(const QString& title) {
        BidTask& t = Add(title, 20, 5);
        return t;
    }
    qint64 SecondsAfter(const QDateTime& from, const QDateTime& to) const {
        return from.secsTo(to);
    }

    AuctionResultPage page; // what every read gives
    std::vector<QDateTime> reads;
    std::vector<int> readIndexes;
};

} // namespace

TEST_F(TourResult, AWonAuctionIsReadJustAfterItsEndRecordedAndReportedAndTheTourThenEnds) {
    BidTask& t = BidOn(u"万年筆"_s);
    t.Alarm = true;
    t.Mail = true;
    const QDateTime end = t.EndTime;
    tray.picture = 0; // the tray icon is up
    page = Ended(true, 12345, u"bidder1"_s);
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return ctx.tasks.at(0).State == TaskState::BidPlaced; }, 30));
    // Nothing is left watching, but the placed bid waits for its result.
    Step(1000);
    EXPECT_TRUE(tour->IsRunning());
    EXPECT_TRUE(tour->AwaitsResult(0));
    EXPECT_TRUE(reads.empty()); // not before the end
    ASSERT_TRUE(StepUntil([&] { return !reads.empty(); }, 30));
    // Just after the end: the estimated end may be up to a second early, and a read before the
    // site's end would only tell that it is still running.
    EXPECT_GE(reads[0], end.addMSecs(Tour::kResultReadAfterEndMs));
    EXPECT_LE(SecondsAfter(end, reads[0]), 3);

    const BidTask& r = ctx.tasks.at(0);
    EXPECT_EQ(r.State, TaskState::ResultWon);
    EXPECT_EQ(FinalPriceOf(r), 12345);
    EXPECT_EQ(r.CurrentPrice, YenToCurrency(12345));
    EXPECT_EQ(CountLines(u"「万年筆」を 12,345 円で落札しました。(＋メール送信)"_s), 1)
        << ctx.console.Text().toStdString();
    // The alarm of the bid and the alarm of the win.
    EXPECT_EQ(sound.played, QStringList({u"alarm /sounds/alarm.wav"_s, u"alarm /sounds/alarm.wav"_s}));
    ASSERT_EQ(mail.sent.size(), 2u); // the bid's mail, then the result's
    EXPECT_EQ(mail.sent[0].subject, u"[Quorvin]「万年筆」入札成功"_s);
    EXPECT_EQ(mail.sent[1].subject, u"[Quorvin]「万年筆」落札"_s);
    EXPECT_TRUE(mail.sent[1].body.contains(u"12,345 円"_s));
    ASSERT_FALSE(tray.balloons.isEmpty());
    EXPECT_EQ(tray.balloons.last(), u"i|Quorvin|「万年筆」を 12,345 円で落札しました。"_s);
    EXPECT_NE(std::find(window.statePictures.begin(), window.statePictures.end(),
                        std::make_pair(0, int(TaskState::ResultWon))),
              window.statePictures.end());
    // One read was enough, and with it the tour is over.
    EXPECT_EQ(reads.size(), 1u);
    EXPECT_FALSE(tour->IsRunning());
    EXPECT_EQ(CountLines(u"全タスクの巡回を停止しました。"_s), 1);
    // Later remaining-time passes leave the result alone.
    clock.AdvanceMs(60000);
    tour->RefreshRemainingTimes();
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultWon);
}

TEST_F(TourResult, LostAuctionsSayWhoWonOrThatNobodyDid) {
    struct Case {
        const char* highBidder;
        const char16_t* line;
        const char* balloonIcon;
    };
    for (const Case& c : {Case{"rival", u"「インク」は 15,000 円で他の入札者が落札しました。", "!"},
                          Case{"", u"「インク」は落札できませんでした。", "!"}}) {
        ctx.tasks.Tasks().clear();
        reads.clear();
        sound.played.clear();
        tray.picture = 0;
        BidOn(u"インク"_s);
        page = Ended(false, 15000, QString::fromLatin1(c.highBidder));
        ASSERT_TRUE(tour->StartTour(false));
        ASSERT_TRUE(StepUntil([&] { return !tour->IsRunning(); }, 60));
        const BidTask& r = ctx.tasks.at(0);
        EXPECT_EQ(r.State, TaskState::ResultLost) << c.highBidder;
        EXPECT_EQ(FinalPriceOf(r), 15000);
        EXPECT_EQ(CountLines(QString::fromUtf16(c.line)), 1) << ctx.console.Text().toStdString();
        EXPECT_TRUE(sound.played.isEmpty()); // the task's alarm is off; no alarm for a loss
        EXPECT_TRUE(tray.balloons.last().startsWith(QString::fromLatin1(c.balloonIcon) + u"|"_s));
        EXPECT_EQ(tray.picture, 12); // the tour's end
    }
}

TEST_F(TourResult, APageThatNeverShowsTheEndIsReadAtGrowingIntervalsAndIsNotKnownAfterThirtyMinutes) {
    BidTask& t = BidOn(u"便箋"_s);
    const QDateTime end = t.EndTime;
    page.status = AuctionResultPage::Status::Running;
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return !tour->IsRunning(); }, 40 * 60));
    std::vector<qint64> at;
    for (const QDateTime& r : reads) at.push_back(SecondsAfter(end, r));
    // 2 s after the end, then 15 s, 30 s, 60 s, ... at most 5 minutes apart, the last 30 minutes
    // after the first.
    const std::vector<qint64> expected = {2, 17, 47, 107, 227, 467, 767, 1067, 1367, 1667, 1802};
    ASSERT_EQ(at.size(), expected.size());
    for (size_t k = 0; k < at.size(); ++k) EXPECT_NEAR(double(at[k]), double(expected[k]), 1.0) << k;
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultUnknown);
    EXPECT_EQ(FinalPriceOf(ctx.tasks.at(0)), std::nullopt);
    EXPECT_EQ(CountLines(u"「便箋」の落札結果を確認できませんでした。"_s), 1);
}

TEST_F(TourResult, AnEndedPageWithoutTheHighBidderIsReadAgainAndAnUnreadablePageToo) {
    BidOn(u"時計"_s);
    page = Ended(std::nullopt, 9000, QString()); // ended, but it does not say who won
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return reads.size() == 2; }, 60));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    page = AuctionResultPage{}; // unreadable
    ASSERT_TRUE(StepUntil([&] { return reads.size() == 3; }, 60));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    page = Ended(true, 9000, u"bidder1"_s);
    ASSERT_TRUE(StepUntil([&] { return !tour->IsRunning(); }, 120));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultWon);
    EXPECT_EQ(reads.size(), 4u);
}

TEST_F(TourResult, AnExtendedEndPostponesTheReadsAndTheLimit) {
    BidTask& t = BidOn(u"延長"_s);
    const QDateTime firstEnd = t.EndTime;
    page.status = AuctionResultPage::Status::Running;
    bool extended = false;
    // The first read finds the auction running; the next refresh finds the end moved on by
    // 40 minutes.
    onRefresh = [&](int i) {
        if (!reads.empty() && !extended) {
            ctx.tasks.at(i).EndTime = firstEnd.addSecs(2400);
            extended = true;
        }
    };
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return extended; }, 120));
    const size_t readsBefore = reads.size();
    // Until the new end no read; the limit counts from the new end.
    ASSERT_TRUE(StepUntil([&] { return clock.Now() >= firstEnd.addSecs(2399); }, 3000));
    EXPECT_EQ(reads.size(), readsBefore);
    page = Ended(false, 20000, u"rival"_s);
    ASSERT_TRUE(StepUntil([&] { return !tour->IsRunning(); }, 60));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultLost);
    EXPECT_GE(reads.back(), firstEnd.addSecs(2400));
}

TEST_F(TourResult, AListWithAPlacedBidWhoseEndHasPassedStartsTheTourForItsResult) {
    BidTask& t = Add(u"前回の入札"_s, -120);
    t.State = TaskState::BidPlaced;
    page = Ended(true, 5000, u"bidder1"_s);
    // "/auto": the tour starts although nothing is left to bid on.
    ASSERT_TRUE(tour->StartTour(true));
    EXPECT_EQ(window.silentEnds, 0);
    Step(1000);
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultWon);
    EXPECT_FALSE(tour->IsRunning());
}

TEST_F(TourResult, APlacedBidOnHoldOrAWatchIsNoResultToWaitFor) {
    BidTask& held = Add(u"保留"_s, -60);
    held.State = TaskState::BidPlaced;
    held.Enabled = false;
    page = Ended(true, 5000, u"bidder1"_s);
    EXPECT_FALSE(tour->AwaitsResult(0));
    EXPECT_FALSE(tour->StartTour(true));
    EXPECT_EQ(window.silentEnds, 1);
    // Outside a tour such a task is ended as before.
    tour->RefreshRemainingTimes();
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::Ended);
    EXPECT_TRUE(reads.empty());
}

TEST_F(TourResult, ARefreshThatCannotFindTheEndedItemLeavesThePlacedBidWaiting) {
    BidOn(u"楽天の品物"_s).Site = u"RAKUTEN"_s;
    page.status = AuctionResultPage::Status::Running;
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return ctx.tasks.at(0).State == TaskState::BidPlaced; }, 30));
    // The site's search no longer finds the item: the refresh calls it ended.
    onRefresh = [this](int i) { ctx.tasks.at(i).State = TaskState::Ended; };
    ASSERT_TRUE(StepUntil([&] { return reads.size() >= 2; }, 120));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::BidPlaced);
    EXPECT_TRUE(tour->IsRunning());
}

TEST_F(TourResult, ResultReadDelays) {
    EXPECT_EQ(Tour::ResultReadDelayMs(1), 15000);
    EXPECT_EQ(Tour::ResultReadDelayMs(2), 30000);
    EXPECT_EQ(Tour::ResultReadDelayMs(5), 240000);
    EXPECT_EQ(Tour::ResultReadDelayMs(6), 300000);
    EXPECT_EQ(Tour::ResultReadDelayMs(60), 300000);
}

TEST_F(TourResult, NoResultIsReadWhileAnotherBidIsNear) {
    BidOn(u"先の品"_s);
    // A second auction whose bid moment comes 30 s after the first one's end.
    Add(u"次の品"_s, 20 + 35, 5).Alarm = false;
    page = Ended(true, 1000, u"bidder1"_s);
    ASSERT_TRUE(tour->StartTour(false));
    ASSERT_TRUE(StepUntil([&] { return yahoo.bids.size() == 2; }, 80));
    // The first auction ended while the second bid was within TUNING PLAY TIME: its page is
    // read only after that bid.
    EXPECT_GT(clock.Now(), ctx.tasks.at(0).EndTime.addSecs(20));
    EXPECT_TRUE(reads.empty());
    ASSERT_TRUE(StepUntil([&] { return !reads.empty(); }, 5));
    EXPECT_GE(reads.front(), BidMoment(ctx.tasks.at(1).EndTime, 5));
    ASSERT_TRUE(StepUntil([&] { return !tour->IsRunning(); }, 120));
    EXPECT_EQ(ctx.tasks.at(0).State, TaskState::ResultWon);
    EXPECT_EQ(ctx.tasks.at(1).State, TaskState::ResultWon);
}
