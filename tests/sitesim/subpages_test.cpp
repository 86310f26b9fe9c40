// The item sub-pages the program opens (bid history, questions, sections of the item page, the
// Rakuten bid list) and the date styles of the Yahoo! item page.
#include <QJsonObject>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "util/Codec.h"

using namespace qvtest;
using namespace Qt::Literals::StringLiterals;

namespace {

// The request line carries the full URL, as a client sends it to a proxy. This lets one local port
// answer for every host name used here, and Host repeats the name from the URL. No cookie is sent,
// so the pages are those a visitor without a login gets.
RawAnswer ProxyGet(SimClient& c, const QByteArray& host, const QByteArray& pathAndQuery) {
    return c.Exchange("GET http://" + host + pathAndQuery + " HTTP/1.1\r\nHost: " + host +
                      "\r\n\r\n");
}

// Must run before the first request, because the pages are built from this scenario. The Yahoo!
// item is keyed by its plain ID. The Rakuten key "a:12345678:87654321" holds the same parts as the
// path /item/12345678/a/87654321/, in another order.
void Items(SimFixture& f) {
    f.server.Scenario().SetStart(QJsonObject::fromVariantMap(
        {{"items",
          QVariantMap{{"x123456789", QVariantMap{{"title", "カメラ"},
                                                 {"price", 1000},
                                                 {"bids", 1},
                                                 {"endsInSeconds", 3600},
                                                 {"questions", QVariantList{"送料は？"}},
                                                 {"bidsReceived", QVariantList{QVariantMap{
                                                      {"account", "bidder1"},
                                                      {"price", 1000},
                                                      {"time", "2026-12-14T11:00:00"}}}}}},
                      {"a:12345678:87654321",
                       QVariantMap{{"title", "茶碗"}, {"price", 1500}, {"bids", 3},
                                   {"endsInSeconds", 3600}}}}}}));
}

} // namespace

TEST(SimSubPages, YahooBidHistoryQuestionsAndSections) {
    SimFixture f;
    Items(f);
    SimClient c(f.Port());
    const QString item = qv::FromEucJp(
        ProxyGet(c, "page.auctions.yahoo.co.jp", "/jp/auction/x123456789").body);
    // The closing quote is part of the search text, so "desc" matches only an element with exactly
    // that id and not a longer id that starts with it.
    for (const QString& id : {u"enlargeimg"_s, u"desc"_s, u"aboutpayment"_s,
                              u"aboutshippingandhandling"_s})
        EXPECT_TRUE(item.contains(u"id=\""_s + id + u'"')) << id.toStdString();
    EXPECT_TRUE(item.contains(u"/jp/show/bid_hist?aID=x123456789"_s));

    const RawAnswer hist = ProxyGet(c, "page.auctions.yahoo.co.jp", "/jp/show/bid_hist?aID=x123456789");
    EXPECT_EQ(hist.status, 200);
    // The scenario gives the price as the number 1000, and the page must group the digits and add
    // the yen sign. Searching for both cells as one string also checks that they are adjacent and
    // in this order.
    EXPECT_TRUE(qv::FromEucJp(hist.body).contains(u"<td>bidder1</td><td>1,000円</td>"_s));
    const RawAnswer qa = ProxyGet(c, "page.auctions.yahoo.co.jp", "/jp/show/qanda?aID=x123456789");
    EXPECT_EQ(qa.status, 200);
    EXPECT_TRUE(qv::FromEucJp(qa.body).contains(u"<li>送料は？</li>"_s));
    // An ID that is not in the scenario must give 404, not an empty question list.
    EXPECT_EQ(ProxyGet(c, "page.auctions.yahoo.co.jp", "/jp/show/qanda?aID=x999999999").status, 404);
}

TEST(SimSubPages, RakutenCaptionAndBidList) {
    SimFixture f;
    Items(f);
    SimClient c(f.Port());
    // Rakuten pages are decoded as Shift_JIS, whereas the Yahoo! pages in the test above are
    // EUC-JP.
    const QString item = qv::FromShiftJis(
        ProxyGet(c, "auction.rakuten.co.jp", "/item/12345678/a/87654321/").body);
    EXPECT_TRUE(item.contains(u"id=\"caption\""_s));
    EXPECT_TRUE(item.contains(u"/item/12345678/a/87654321/bid#bidlist"_s));
    // A fragment is never sent to a server, so the request leaves out the "#bidlist" of the link.
    // The check on the body below makes sure that the page has the element this fragment points
    // to.
    const RawAnswer list = ProxyGet(c, "auction.rakuten.co.jp", "/item/12345678/a/87654321/bid");
    EXPECT_EQ(list.status, 200);
    EXPECT_TRUE(qv::FromShiftJis(list.body).contains(u"id=\"bidlist\""_s));
    EXPECT_EQ(ProxyGet(c, "auction.rakuten.co.jp", "/item/99999999/a/99999999/bid").status, 404);
}

TEST(SimSubPages, YahooPageDateStyles) {
    struct Case {
        const char* style;
        QString expectedEnd;
    };
    const Case cases[] = {{"short", u"01/04 22:00"_s},
                          {"year", u"2027/01/04 22:00:00"_s},
                          {"kanji", u"1月 4日 22時 0分"_s}};
    // The page shows Japan time, whatever zone this machine keeps.
    for (const Case& c : cases) {
        SimFixture f;
        f.clock.Set(QDateTime(QDate(2026, 12, 31), QTime(20, 0)));
        f.server.Scenario().SetStart(QJsonObject::fromVariantMap(
            {{"items", QVariantMap{{"x123456789", QVariantMap{{"price", 100},
                                                             {"start", "2026-12-28T10:00:00+09:00"},
                                                             {"end", "2027-01-04T22:00:00+09:00"},
                                                             {"pageDates", c.style}}}}}}));
        SimClient client(f.Port());
        const QString page = qv::FromEucJp(
            ProxyGet(client, "page.auctions.yahoo.co.jp", "/jp/auction/x123456789").body);
        EXPECT_TRUE(page.contains(u"auction:EndTime\">"_s + c.expectedEnd + u'<'))
            << c.style << page.toStdString();
    }
}
