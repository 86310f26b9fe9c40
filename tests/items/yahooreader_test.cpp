// The Yahoo! item readers against the simulator: the item page, the end time fixed by the
// remaining-time service (also when the site's clock is minutes off), dates across a new
// year, automatic extension and the quick refresh of a task.
#include "ItemSim.h"
#include "sites/YahooItem.h"

#include <QCoreApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// Feeds simulated auction pages to the Yahoo! readers and checks the resulting items and tasks.
// ReadYahooItem fills a whole slot from the page and then asks the remaining-time service for the
// end, while RefreshYahooTask updates a task that already has its key and address. The end time is
// counted from the test's own clock, so expectations are seconds from clock.Now(), except where
// that service is broken and the page's dates decide. Tests that loop over clock settings reset
// the scenario each time round to keep the cases apart.
const QString kPage7Url = u"http://page7.auctions.yahoo.co.jp/jp/auction/x100000001"_s;

// The readers take env directly, so this fixture does not wire the program's context as the other
// item tests do.
class YahooReader : public qvtest::ItemSim {};

} // namespace

TEST_F(YahooReader, ItemPageGivesEveryFieldAndTheSiteEndTime) {
    Scenario(R"({"items": {"x100000001": {"title": "時計 & ベルト", "price": 2500,
        "startPrice": 1000, "bids": 3, "seller": "sellerA", "location": "大阪府",
        "endsInSeconds": 600, "autoExtension": true, "hostLabel": "page7"}}})");
    ItemInfo slot;
    slot.Title = u"left over"_s;
    ReadYahooItem(env, slot, QString(), kPage7Url);
    EXPECT_TRUE(slot.FromPage);
    EXPECT_EQ(slot.Site, u"YAHOO"_s);
    EXPECT_EQ(slot.AuctionId, u"x100000001"_s);
    EXPECT_EQ(slot.Title, u"時計 & ベルト"_s);
    EXPECT_EQ(slot.Url, kPage7Url);
    EXPECT_EQ(slot.AffiliateUrl, kPage7Url);
    EXPECT_EQ(slot.CurrentPrice, YenToCurrency(2500));
    EXPECT_EQ(slot.StartPrice, YenToCurrency(1000));
    EXPECT_EQ(slot.BidUnit, 100);
    EXPECT_EQ(slot.Bids, 3);
    EXPECT_EQ(slot.Quantity, 1);
    EXPECT_EQ(slot.SellerId, u"sellerA"_s);
    EXPECT_EQ(slot.SellerLocation, u"大阪府"_s);
    EXPECT_TRUE(slot.SellerRatingUrl.contains(u"userID=sellerA"_s));
    EXPECT_FALSE(slot.Images[0].Url.isEmpty());
    EXPECT_TRUE(slot.AutoExtension);
    // 600 s left by the site and half the (short) round trip, counted from the question; no
    // second is added, so the end is never put after the site's.
    const qint64 left = clock.Now().secsTo(slot.EndTime);
    EXPECT_GE(left, 599);
    EXPECT_LE(left, 600);
    // The remaining time was asked of the item's own page host.
    bool askedPage7 = false;
    for (const QJsonValue& v : server.RequestLog()) {
        const QJsonObject r = v.toObject();
        if (r.value("path"_L1).toString() == u"/jp/now"_s)
            askedPage7 = r.value("host"_L1).toString().startsWith(u"page7.auctions.yahoo.co.jp"_s);
    }
    EXPECT_TRUE(askedPage7);
}

TEST_F(YahooReader, SiteClockMinutesOffStillGivesTheRightEndTime) {
    for (const int offsetMinutes : {5, -7}) {
        server.Scenario().Reset();
        server.Scenario().Merge(QJsonObject{{"clockOffsetMs", offsetMinutes * 60000}});
        Scenario(R"({"items": {"x100000001": {"price": 100, "endsInSeconds": 900}}})");
        ItemInfo slot;
        ReadYahooItem(env, slot, QString(), kPage7Url);
        ASSERT_EQ(slot.AuctionId, u"x100000001"_s) << offsetMinutes;
        // The page shows the site's clock; the end counts from the machine's.
        const qint64 left = clock.Now().secsTo(slot.EndTime);
        EXPECT_GE(left, 899) << offsetMinutes;
        EXPECT_LE(left, 900) << offsetMinutes;

        BidTask task;
        task.Url[0] = kPage7Url;
        task.AuctionKey = u"x100000001"_s;
        ASSERT_TRUE(RefreshYahooTask(env, task)) << offsetMinutes;
        EXPECT_GE(clock.Now().secsTo(task.EndTime), 899) << offsetMinutes;
        EXPECT_LE(clock.Now().secsTo(task.EndTime), 900) << offsetMinutes;
    }
}

TEST_F(YahooReader, PageDatesWithoutAYearAcrossANewYear) {
    // The remaining-time service is out, so the page's own dates are what counts.
    struct Case {
        const char* name;
        QDateTime now;
        const char* style;
    };
    // The same auction is seen from both sides of the new year. In December the start belongs to
    // the current year and the end to the next; in January the end is in the current year and the
    // start in the one before.
    const Case cases[] = {
        {"December, short dates", QDateTime(QDate(2026, 12, 31), QTime(20, 0)), "short"},
        {"December, kanji dates", QDateTime(QDate(2026, 12, 31), QTime(20, 0)), "kanji"},
        {"January, short dates", QDateTime(QDate(2027, 1, 2), QTime(9, 0)), "short"},
    };
    for (const Case& c : cases) {
        clock.Set(c.now);
        server.Scenario().Reset();
        server.Scenario().Merge(QJsonObject{
            {"nowBroken", true},
            {"items", QJsonObject{{"x100000001",
                                   QJsonObject{{"price", 500},
                                               {"start", "2026-12-28T10:00:00"},
                                               {"end", "2027-01-04T22:00:00"},
                                               {"pageDates", QString::fromLatin1(c.style)}}}}}});
        ItemInfo slot;
        ReadYahooItem(env, slot, QString(), kPage7Url);
        ASSERT_EQ(slot.AuctionId, u"x100000001"_s) << c.name;
        // Seen on 2 January 2027, a plain use of the current year would put this start at 28
        // December 2027, after the auction's end.
        EXPECT_EQ(slot.StartTime, QDateTime(QDate(2026, 12, 28), QTime(10, 0))) << c.name;
        EXPECT_EQ(slot.EndTime, QDateTime(QDate(2027, 1, 4), QTime(22, 0))) << c.name;
    }
}

TEST_F(YahooReader, AutomaticExtensionIsReadFromThePage) {
    for (const bool extends : {true, false}) {
        // The second pass merges over the same item, so only the extension flag changes from true
        // to false.
        server.Scenario().Merge(QJsonObject{
            {"items", QJsonObject{{"x100000001", QJsonObject{{"price", 100},
                                                             {"endsInSeconds", 900},
                                                             {"autoExtension", extends}}}}}});
        // The separate check and the full read must agree on the same page.
        EXPECT_EQ(CheckAutoExtension(env, kPage7Url), extends);
        ItemInfo slot;
        ReadYahooItem(env, slot, QString(), kPage7Url);
        EXPECT_EQ(slot.AutoExtension, extends);
    }
}

TEST_F(YahooReader, PageWithAMissingMarkerGivesNoItem) {
    Scenario(R"({"items": {"x100000001": {"price": 100, "endsInSeconds": 900,
        "missingMarkers": ["auction:SellerID"]}}})");
    ItemInfo slot;
    ReadYahooItem(env, slot, QString(), kPage7Url);
    EXPECT_TRUE(slot.IsEmpty());
    // The site is filled in even though no item was read, so a set Site does not mean that the
    // slot holds an auction.
    EXPECT_EQ(slot.Site, u"YAHOO"_s);
    EXPECT_TRUE(IsNoDate(slot.EndTime));
    // No remaining-time question for an item that was not read.
    EXPECT_EQ(RequestsTo(u"/jp/now"_s), 0);
}

TEST_F(YahooReader, QuickRefreshReturnsAnEndedTaskToStoppedOnlyWhenItRunsAgain) {
    Scenario(R"({"items": {"x100000001": {"price": 3000, "bids": 4, "endsInSeconds": 3600},
                           "x100000002": {"price": 800, "bids": 1, "endsInSeconds": -120}}})");
    BidTask running;
    running.AuctionKey = u"x100000001"_s;
    running.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/x100000001"_s;
    running.State = TaskState::Ended;
    running.BidPrice = YenToCurrency(5000);
    ASSERT_TRUE(RefreshYahooTask(env, running));
    EXPECT_EQ(running.State, TaskState::Stopped);
    EXPECT_EQ(running.Site, u"YAHOO"_s);
    EXPECT_EQ(running.CurrentPrice, YenToCurrency(3000));
    EXPECT_EQ(running.Bids, 4);
    EXPECT_EQ(running.BidPrice, YenToCurrency(5000)); // never touched by a refresh
    EXPECT_GE(clock.Now().secsTo(running.EndTime), 3599);
    EXPECT_LE(clock.Now().secsTo(running.EndTime), 3600);

    BidTask ended;
    ended.AuctionKey = u"x100000002"_s;
    ended.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/x100000002"_s;
    ended.State = TaskState::Ended;
    ASSERT_TRUE(RefreshYahooTask(env, ended));
    EXPECT_EQ(ended.State, TaskState::Ended);
    EXPECT_LE(ended.EndTime, clock.Now());

    // An item that cannot be read leaves the task as it was.
    BidTask gone;
    gone.AuctionKey = u"x199999999"_s;
    gone.Url[0] = u"http://page.auctions.yahoo.co.jp/jp/auction/x199999999"_s;
    gone.State = TaskState::Ended;
    const BidTask before = gone;
    EXPECT_FALSE(RefreshYahooTask(env, gone));
    EXPECT_EQ(gone, before);
}

