// Item facts through the web services against the simulator: the Yahoo! page fallback on
// "104" only, automatic extension by API version, and the Rakuten reader and refresh.
#include "ItemSim.h"
#include "sites/RakutenItem.h"
#include "sites/YahooItem.h"

#include <QCoreApplication>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

namespace {

// The Yahoo! reader takes the auction id and this address separately; the id is also the end of
// the path by which the tests count page reads.
const QString kYahooUrl = u"http://page.auctions.yahoo.co.jp/jp/auction/x200000001"_s;
// The parts of this key come back in the item's address: a:12345678:87654321 belongs to
// /item/12345678/a/87654321/.
const QString kRakutenKey = u"a:12345678:87654321"_s;

// Adds nothing to ItemSim; it only names the group. Each test merges the items it needs into the
// simulator's scenario and then calls a reader directly with env.
class ItemSources : public qvtest::ItemSim {};

} // namespace

TEST_F(ItemSources, YahooPageFallbackOnlyForResultCode104) {
    struct Case {
        const char* apiError;
        bool expectPage;
    };
    const Case cases[] = {{"104", true}, {"102", false}, {"400", false}};
    for (const int version : {1, 2}) {
        for (const Case& c : cases) {
            server.ClearRequestLog();
            server.Scenario().Merge(QJsonObject{
                {"items", QJsonObject{{"x200000001",
                                       QJsonObject{{"title", "ペン"},
                                                   {"price", 700},
                                                   {"endsInSeconds", 1200},
                                                   {"apiError", QString::fromLatin1(c.apiError)}}}}}});
            env.yahooApiVersion = version;
            ItemInfo slot;
            ReadYahooItem(env, slot, u"x200000001"_s, kYahooUrl);
            const std::string name = std::string(c.apiError) + " v" + std::to_string(version);
            EXPECT_EQ(slot.Site, u"YAHOO"_s) << name;
            EXPECT_EQ(slot.FromPage, c.expectPage) << name;
            EXPECT_EQ(RequestsTo(u"/jp/auction/x200000001"_s) > 0, c.expectPage) << name;
            if (c.expectPage) {
                EXPECT_EQ(slot.AuctionId, u"x200000001"_s) << name;
                EXPECT_EQ(slot.Title, u"ペン"_s) << name;
                EXPECT_EQ(slot.CurrentPrice, YenToCurrency(700)) << name;
                EXPECT_GE(clock.Now().secsTo(slot.EndTime), 1199) << name;
                EXPECT_LE(clock.Now().secsTo(slot.EndTime), 1200) << name;
            } else {
                ItemInfo onlySite;
                onlySite.Site = u"YAHOO"_s;
                EXPECT_EQ(slot, onlySite) << name;
            }
        }
    }
}

TEST_F(ItemSources, YahooApiVersionsAndAutomaticExtension) {
    for (const int version : {1, 2}) {
        for (const bool extends : {true, false}) {
            server.ClearRequestLog();
            server.Scenario().Merge(QJsonObject{
                {"items", QJsonObject{{"x200000001", QJsonObject{{"title", "ペン"},
                                                                 {"price", 1200},
                                                                 {"bids", 2},
                                                                 {"seller", "sellerB"},
                                                                 {"endsInSeconds", 1800},
                                                                 {"autoExtension", extends},
                                                                 {"apiError", QJsonValue::Null}}}}}});
            env.yahooApiVersion = version;
            ItemInfo slot;
            ReadYahooItem(env, slot, u"x200000001"_s, kYahooUrl);
            const std::string name = "v" + std::to_string(version) + (extends ? " extends" : "");
            EXPECT_FALSE(slot.FromPage) << name;
            EXPECT_EQ(slot.AuctionId, u"x200000001"_s) << name;
            EXPECT_EQ(slot.Title, u"ペン"_s) << name;
            EXPECT_EQ(slot.SellerId, u"sellerB"_s) << name;
            EXPECT_EQ(slot.CurrentPrice, YenToCurrency(1200)) << name;
            EXPECT_EQ(slot.Bids, 2) << name;
            EXPECT_EQ(slot.AutoExtension, extends) << name;
            // Version 1 does not tell: the page is asked; version 2 says it itself.
            EXPECT_EQ(RequestsTo(u"/jp/auction/x200000001"_s) > 0, version == 1) << name;
            EXPECT_GE(clock.Now().secsTo(slot.EndTime), 1799) << name;
            EXPECT_LE(clock.Now().secsTo(slot.EndTime), 1800) << name;
        }
    }
}

TEST_F(ItemSources, RakutenItemFromTheSearchAndItsPage) {
    // Start, current and buy-now price all differ (1000, 1500, 9000), so a reader that mixed up
    // two of them would fail.
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{kRakutenKey, QJsonObject{{"title", "茶碗"},
                                                        {"price", 1500},
                                                        {"startPrice", 1000},
                                                        {"buyNowPrice", 9000},
                                                        {"bids", 5},
                                                        {"quantity", 3},
                                                        {"shopStatus", 2},
                                                        {"seller", "陶器店"},
                                                        {"endsInSeconds", 7200},
                                                        {"autoExtension", true}}}}}});
    ItemInfo slot;
    ReadRakutenItem(env, slot, kRakutenKey);
    EXPECT_EQ(slot.Site, u"RAKUTEN"_s);
    EXPECT_EQ(slot.AuctionId, kRakutenKey);
    EXPECT_EQ(slot.Title, u"茶碗"_s);
    // Only the path is compared, not the host. The shop number comes first and the letter moves
    // between the two numbers.
    EXPECT_TRUE(slot.Url.endsWith(u"/item/12345678/a/87654321/"_s)) << slot.Url.toStdString();
    EXPECT_TRUE(slot.AffiliateUrl.contains(u"/hgc/"_s));
    EXPECT_EQ(slot.SellerId, u"陶器店"_s);
    EXPECT_EQ(slot.SellerType, u"楽天市場店舗"_s);
    EXPECT_EQ(slot.StartPrice, YenToCurrency(1000));
    EXPECT_EQ(slot.CurrentPrice, YenToCurrency(1500)); // the page's "1,500円"
    EXPECT_EQ(slot.BuyItNowPrice, YenToCurrency(9000));
    // The scenario names no bid unit. The expected 100 is a plain number, while the prices around
    // it are converted with YenToCurrency.
    EXPECT_EQ(slot.BidUnit, 100);
    EXPECT_EQ(slot.Bids, 5);
    EXPECT_EQ(slot.Quantity, 3); // from the page
    EXPECT_TRUE(slot.AutoExtension);
    // The end must match the simulator's own value exactly; there is no tolerance as in the Yahoo!
    // tests.
    EXPECT_EQ(slot.EndTime, server.Scenario().ItemEnd(Item(kRakutenKey)));
    EXPECT_FALSE(slot.Images[0].Url.isEmpty());

    // The page shows another price than the search: the page's is the current one.
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{kRakutenKey, QJsonObject{{"replaceMarkup",
                                                         QJsonObject{{"1,500円", "1,600円"}}}}}}}});
    // Only the page's text was replaced; the item's price in the scenario is still 1500. So 1600
    // can come neither from the search nor from the first read into this slot.
    ReadRakutenItem(env, slot, kRakutenKey);
    EXPECT_EQ(slot.CurrentPrice, YenToCurrency(1600));
}

TEST_F(ItemSources, RakutenFailuresAndTheConsole) {
    // Not found: an empty slot and no console line.
    const QString before = ctx.console.Text();
    // One slot serves both reads, and it has to be empty after each of them.
    ItemInfo slot;
    ReadRakutenItem(env, slot, u"a:99999999:99999999"_s);
    EXPECT_TRUE(slot.IsEmpty());
    // Compared with the earlier text rather than with an empty one, so lines already on the
    // console do not matter.
    EXPECT_EQ(ctx.console.Text(), before);
    // Any other refusal is written to the console.
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{kRakutenKey, QJsonObject{{"apiError", "AccessForbidden"}}}}}});
    ReadRakutenItem(env, slot, kRakutenKey);
    EXPECT_TRUE(slot.IsEmpty());
    // Only the code and its colon are checked; the wording after them may change.
    EXPECT_TRUE(ctx.console.Text().contains(u"AccessForbidden:"_s));
}

TEST_F(ItemSources, RakutenRefreshEndsOnlyAnItemThatIsGone) {
    server.Scenario().Merge(QJsonObject{
        {"items", QJsonObject{{kRakutenKey, QJsonObject{{"price", 2000},
                                                        {"bids", 7},
                                                        {"endsInSeconds", 3600}}}}}});
    // Only site, key and state are set by hand, so the price, bids, end time and addresses checked
    // below must come from the refresh.
    BidTask task;
    task.Site = u"RAKUTEN"_s;
    task.AuctionKey = kRakutenKey;
    // Starting from Ended shows that a successful refresh of an item with time left puts the task
    // back to Stopped.
    task.State = TaskState::Ended;
    ASSERT_TRUE(RefreshRakutenTask(env, task));
    EXPECT_EQ(task.State, TaskState::Stopped);
    EXPECT_EQ(task.CurrentPrice, YenToCurrency(2000));
    EXPECT_EQ(task.Bids, 7);
    EXPECT_EQ(task.EndTime, server.Scenario().ItemEnd(Item(kRakutenKey)));
    EXPECT_TRUE(task.Url[0].endsWith(u"/87654321/"_s));
    EXPECT_TRUE(task.Url[1].contains(u"/hgc/"_s));

    // The service keeps failing: the task stays as it was (it is not ended by an outage).
    task.State = TaskState::Watching;
    server.Scenario().Merge(QJsonObject{{"rakutenApiServerErrors", 1000}});
    // A copy of the whole task, so a change to any compared field during the outage is noticed,
    // not just one to the state.
    BidTask unchanged = task;
    EXPECT_FALSE(RefreshRakutenTask(env, task));
    EXPECT_EQ(task, unchanged);

    // The item is gone: the task has ended; a recorded bid outcome is kept.
    server.Scenario().Merge(QJsonObject{{"rakutenApiServerErrors", 0},
                                        {"items", QJsonObject{{kRakutenKey, QJsonValue::Null}}}});
    // The result is false here as it was in the outage. Only the state tells the two apart:
    // Watching was kept there, Ended is set here.
    EXPECT_FALSE(RefreshRakutenTask(env, task));
    EXPECT_EQ(task.State, TaskState::Ended);
    task.State = TaskState::Won;
    EXPECT_FALSE(RefreshRakutenTask(env, task));
    EXPECT_EQ(task.State, TaskState::Won);
}

