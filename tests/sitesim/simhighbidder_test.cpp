// The item pages of both emulated sites name the high bidder, address the logged-in high
// bidder, and the control interface moves the high bid; read back with the program's reader.
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "sites/HighBidder.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

const QString kYahooKey = "x123456789";
// The item page's address holds the same parts in another order, /item/12345678/a/87654321/.
// RakutenPage spells it out, as YahooPage does for the other key, so change them together.
const QString kRakutenKey = "a:12345678:87654321";

// Neither item has a bid yet, so the first page read shows the row without a bidder. The second
// Yahoo account is there to view the page logged in without being the high bidder.
QJsonObject Scenario() {
    return QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{"bidder1", "secret"}, {"bidder2", "pw2"}}},
                                  {"RAKUTEN", QVariantMap{{"user@example.jp", "pw"}}}}},
         {"items", QVariantMap{{kYahooKey, QVariantMap{{"price", 1000}, {"bids", 0},
                                                       {"startPrice", 1000},
                                                       {"endsInSeconds", 3600}}},
                               {kRakutenKey, QVariantMap{{"price", 2000}, {"bids", 0},
                                                         {"endsInSeconds", 3600}}}}}});
}

// Builds the request in proxy form and sends it. The cookie comes before the form, so a POST
// without a login passes {} in its place. Only POST announces a length; a GET must leave the form
// empty.
RawAnswer Site(SimClient& c, const QByteArray& method, const QByteArray& host,
               const QByteArray& pathAndQuery, const QByteArray& cookie = {},
               const QByteArray& form = {}) {
    QByteArray req =
        method + " http://" + host + pathAndQuery + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    if (method == "POST")
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n";
    return c.Exchange(req + "\r\n" + form);
}

// Cuts the attributes off at the first semicolon, leaving the name=value pair that goes back in a
// Cookie header.
QByteArray CookieOf(const RawAnswer& a) {
    const QByteArray setCookie = a.Header("set-cookie");
    return setCookie.left(setCookie.indexOf(';'));
}

// Id and password enter the form as they are, so they must not hold characters that need
// percent-encoding.
QByteArray YahooLogin(SimClient& c, const QByteArray& id, const QByteArray& pw) {
    return CookieOf(Site(c, "POST", "login.yahoo.co.jp", "/config/login", {},
                         "login=" + id + "&passwd=" + pw + "&.persistent=y"));
}

// Without a cookie the page is the one an anonymous visitor gets. A wrong status is reported but
// doesn't stop the test, so the facts are then read from whatever body came.
qv::HighBidderFacts YahooPage(SimClient& c, const QByteArray& cookie = {}) {
    const RawAnswer a = Site(c, "GET", "page.auctions.yahoo.co.jp", "/jp/auction/x123456789", cookie);
    EXPECT_EQ(a.status, 200);
    return qv::ReadYahooHighBidder(qv::FromEucJp(a.body));
}

// Same course as YahooPage, but this site's pages are in Shift_JIS and have their own reader.
qv::HighBidderFacts RakutenPage(SimClient& c, const QByteArray& cookie = {}) {
    const RawAnswer a =
        Site(c, "GET", "auction.rakuten.co.jp", "/item/12345678/a/87654321/", cookie);
    EXPECT_EQ(a.status, 200);
    return qv::ReadRakutenHighBidder(qv::FromShiftJis(a.body));
}

// The body names the item, and optionally a bidder and a price. A refusal, as for an unknown item,
// comes back as false, so callers can assert either outcome.
bool Control(SimClient& c, const QJsonObject& body) {
    return c.Post("/_sim/highbidder", QJsonDocument(body).toJson(), "application/json").status ==
           200;
}

// An unknown key gives an empty object, whose fields read as 0 or "".
QJsonObject Item(SimClient& c, const QString& key) {
    return JsonOf(c.Get("/_sim/state")).object()["items"].toObject()[key].toObject();
}

} // namespace

// The steps build on one another: the price goes from 1000 to 1200 by the account's own bid, to
// 1500 by the control and then to 1600. The page is fetched anew after each change, because the
// facts are a snapshot.
TEST(SimHighBidder, YahooRowAndPhraseFollowTheHighBid) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario());
    SimClient c(f.Port());
    const QByteArray me = YahooLogin(c, "bidder1", "secret");
    ASSERT_FALSE(me.isEmpty());

    qv::HighBidderFacts page = YahooPage(c, me);
    EXPECT_TRUE(page.rowShown);
    EXPECT_EQ(page.highBidder, "") << "\"-\" while nobody bid";
    EXPECT_FALSE(page.youAreHighBidder);
    EXPECT_EQ(page.auctionId, kYahooKey);

    // The account bids through the site's own forms and becomes the high bidder.
    RawAnswer a = Site(c, "POST", "page.auctions.yahoo.co.jp", "/jp/config/placebid", me,
                       "aID=x123456789&Bid=1200&Quantity=1");
    ASSERT_EQ(a.status, 200);
    page = YahooPage(c, me);
    EXPECT_EQ(page.highBidder, "bidder1");
    EXPECT_TRUE(page.youAreHighBidder);
    EXPECT_TRUE(qv::ShowsAccountAsHighBidder(page, "bidder1", true));
    // Nobody else is addressed; the row is the same for everyone.
    page = YahooPage(c);
    EXPECT_EQ(page.highBidder, "bidder1");
    EXPECT_FALSE(page.youAreHighBidder);
    // Being logged in isn't enough to be addressed; the account must also hold the high bid.
    page = YahooPage(c, YahooLogin(c, "bidder2", "pw2"));
    EXPECT_FALSE(page.youAreHighBidder);

    // Another bidder outbids through the control.
    ASSERT_TRUE(Control(c, {{"item", kYahooKey}, {"bidder", "other7"}, {"price", 1500}}));
    page = YahooPage(c, me);
    EXPECT_EQ(page.highBidder, "other7");
    EXPECT_FALSE(page.youAreHighBidder);
    EXPECT_FALSE(qv::ShowsAccountAsHighBidder(page, "bidder1", true));
    QJsonObject item = Item(c, kYahooKey);
    EXPECT_EQ(item["price"].toDouble(), 1500);
    // One bid came through the site's form and one through the control, and both count.
    EXPECT_EQ(item["bids"].toInt(), 2);
    const QJsonObject last = item["bidsReceived"].toArray().last().toObject();
    EXPECT_EQ(last["account"].toString(), "other7");
    // Sets a bid placed by the control apart from one an account submitted.
    EXPECT_TRUE(last["byControl"].toBool());

    // Without a price the other bidder bids the lowest acceptable amount; no bidder clears.
    ASSERT_TRUE(Control(c, {{"item", kYahooKey}, {"bidder", "bidder1"}}));
    EXPECT_EQ(Item(c, kYahooKey)["price"].toDouble(), 1600); // 1500 + 100
    EXPECT_TRUE(YahooPage(c, me).youAreHighBidder);
    ASSERT_TRUE(Control(c, {{"item", kYahooKey}}));
    // With the bidder cleared, the row reads as it did before the first bid.
    EXPECT_EQ(YahooPage(c, me).highBidder, "");
    EXPECT_FALSE(YahooPage(c, me).youAreHighBidder);
    EXPECT_FALSE(Control(c, {{"item", "nosuchitem1"}, {"bidder", "x"}}));
}

// Follows the same course on the other site: 2000 at the start, 2100 by the account's bid, 3000 by
// the control. The item key is percent-encoded in the bid form because of its colons, each sent as
// %3A.
TEST(SimHighBidder, RakutenRowAndPhraseFollowTheHighBid) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario());
    SimClient c(f.Port());
    // The account name holds an @, which has to travel as %40 in the form.
    const QByteArray me = CookieOf(Site(c, "POST", "grp01.id.rakuten.co.jp", "/rms/nid/login", {},
                                        "u=user%40example.jp&p=pw&submit=1"));
    ASSERT_FALSE(me.isEmpty());

    qv::HighBidderFacts page = RakutenPage(c, me);
    EXPECT_TRUE(page.rowShown);
    EXPECT_EQ(page.highBidder, "");
    EXPECT_FALSE(page.youAreHighBidder);

    // The final button of the bid flow makes the account the high bidder.
    ASSERT_EQ(Site(c, "POST", "auction.rakuten.co.jp", "/rms/bid/commit", me,
                   "key=" + QUrl::toPercentEncoding(kRakutenKey) + "&bid_price=2100&bid_units=1")
                  .status,
              200);
    // The commit answer was checked for its status only; who leads is read from a fresh item page.
    page = RakutenPage(c, me);
    EXPECT_EQ(page.highBidder, "user@example.jp");
    EXPECT_TRUE(page.youAreHighBidder);
    EXPECT_FALSE(RakutenPage(c).youAreHighBidder) << "only the logged-in high bidder is addressed";

    ASSERT_TRUE(Control(c, {{"item", kRakutenKey}, {"bidder", "rival@example.jp"}, {"price", 3000}}));
    page = RakutenPage(c, me);
    EXPECT_EQ(page.highBidder, "rival@example.jp");
    EXPECT_FALSE(page.youAreHighBidder);
    EXPECT_FALSE(qv::ShowsAccountAsHighBidder(page, "user@example.jp", true));
    // The simulator's own state must agree with what the page showed.
    EXPECT_EQ(Item(c, kRakutenKey)["highBidder"].toString(), "rival@example.jp");
}
