// Watch lists, saved searches and seller pages: login checks, the import markers and paging.
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

// Sends the request in absolute form, as to a proxy, so one simulator connection can stand for
// every site host. A form that isn't empty turns the GET into a POST.
RawAnswer Site(SimClient& c, const QByteArray& host, const QByteArray& pathAndQuery,
               const QByteArray& cookie = {}, const QByteArray& form = {}) {
    const QByteArray method = form.isEmpty() ? "GET" : "POST";
    QByteArray req =
        method + " http://" + host + pathAndQuery + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    if (!form.isEmpty())
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n";
    return c.Exchange(req + "\r\n" + form);
}

// Keeps the name=value part before the first semicolon, which is what a Cookie header needs: "a=b;
// path=/" gives "a=b". Without a Set-Cookie header the result is empty, and callers assert on
// that.
QByteArray CookieOf(const RawAnswer& a) {
    return a.Header("set-cookie").left(a.Header("set-cookie").indexOf(';'));
}

// The auction IDs linked between the two markers (empty markers: the whole page).
QStringList LinkedIds(const QString& html, const QString& start, const QString& end) {
    // A missing start marker gives an empty list, and so does a missing end marker, because the
    // part then has length 0. A page that lost its markers therefore fails the comparison with the
    // expected keys instead of passing on links found elsewhere. The end is searched from the
    // start marker on, so an earlier occurrence doesn't count.
    qsizetype from = start.isEmpty() ? 0 : html.indexOf(start);
    if (from < 0) return {};
    const qsizetype to = end.isEmpty() ? html.size() : html.indexOf(end, from);
    const QString part = html.mid(from, to < 0 ? 0 : to - from);
    QStringList ids;
    // From a link ending in /jp/auction/w100000000 this captures w100000000. The raw string needs
    // its own delimiter because the pattern itself contains a parenthesis followed by a quote.
    static const QRegularExpression re(R"re(<a href="[^"]*/jp/auction/(\w+)")re");
    for (auto it = re.globalMatch(part); it.hasNext();)
        ids.append(it.next().captured(1));
    return ids;
}

// Seven items from one seller with a page size of 3, so a full listing takes three pages of 3, 3
// and 1 items. The client takes its port from the server, so f must be declared before c. The keys
// keep the order in which the listings are expected to show the items.
struct Listings : ::testing::Test {
    SimFixture f;
    SimClient c{f.Port()};
    QStringList keys;
    QByteArray cookie;
    void SetUp() override {
        QVariantMap items;
        QVariantList all;
        // Gives w100000000 to w100000006. The numbers have equal length, so the order by key,
        // which QVariantMap uses, is the same as the order of insertion.
        for (int i = 0; i < 7; ++i) {
            const QString key = QString("w%1").arg(100000000 + i);
            keys.append(key);
            all.append(key);
            items.insert(key, QVariantMap{{"seller", "sellerB"}, {"price", 100 + i}});
        }
        // The first saved search holds all seven items for the paging test; the second holds one
        // and only has to appear in the list.
        f.server.Scenario().SetStart(QJsonObject::fromVariantMap(
            {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{"me", "pw"}}},
                                      {"RAKUTEN", QVariantMap{{"me", "pw"}}}}},
             {"items", items},
             {"pageSize", 3},
             {"watchLists", QVariantMap{{"YAHOO", all}}},
             {"savedSearches",
              QVariantList{QVariantMap{{"name", "カメラ"}, {"items", all}},
                           QVariantMap{{"name", "本"}, {"items", QVariantList{keys[0]}}}}}}));
        // The tests share this Yahoo login; a failed one stops here, before a test body could fail
        // for a less obvious reason.
        cookie = CookieOf(Site(c, "login.yahoo.co.jp", "/config/login", {}, "login=me&passwd=pw"));
        ASSERT_FALSE(cookie.isEmpty());
    }
};

} // namespace

TEST_F(Listings, YahooWatchListPagesBetweenTheListingMarkers) {
    const QByteArray host = "openwatchlist.auctions.yahoo.co.jp";
    const QByteArray base = "/jp/show/mystatus?select=watchlist&watchclosed=0&myaucpic=false";
    // Sent without the cookie: the heading checked here is the one that the logged-in pages below
    // must show.
    QString html = qv::FromEucJp(Site(c, host, base).body);
    EXPECT_FALSE(html.contains(QString::fromUtf8("マイ・オークション"))) << "not logged in";

    // The line breaks belong to the markers, so the page has to contain them exactly like this.
    const QString start = "<!--\nLISTING\n-->";
    const QString end = "<!--\n/LISTING\n-->";
    QStringList seen;
    for (int page = 1; page <= 3; ++page) {
        html = qv::FromEucJp(Site(c, host, base + "&apg=" + QByteArray::number(page), cookie).body);
        EXPECT_TRUE(html.contains(QString::fromUtf8("ウォッチリスト")) &&
                    html.contains(QString::fromUtf8("マイ・オークション")));
        seen += LinkedIds(html, start, end);
        // The link to the next three items has to be on pages 1 and 2 and missing on page 3, which
        // holds only the seventh item.
        EXPECT_EQ(html.contains(QString::fromUtf8("次の3件")), page < 3) << page;
    }
    // Comparing the joined pages with the keys catches an item that is missing, repeated or out of
    // order across a page border.
    EXPECT_EQ(seen, keys);
}

TEST_F(Listings, SavedSearchListAndResultPages) {
    const QByteArray host = "search.auctions.yahoo.co.jp";
    const QByteArray listPath = "/myshortcut?type=list&rkf=1&done=x";
    // The login link tells the two cases apart: it is present without the cookie and gone with it.
    EXPECT_TRUE(
        QString::fromUtf8(Site(c, host, listPath).body).contains(QString::fromUtf8(">ログイン<")));
    const QString list = QString::fromUtf8(Site(c, host, listPath, cookie).body);
    EXPECT_FALSE(list.contains(QString::fromUtf8(">ログイン<")));
    static const QRegularExpression re(R"re(<h2><a href="([^"]*)">([^<]*)<)re");
    QList<QPair<QString, QString>> pairs;
    for (auto it = re.globalMatch(list); it.hasNext();) {
        const auto m = it.next();
        // The address comes out of HTML, where & is written as &amp;, and must be turned back
        // before it can be requested.
        pairs.append({m.captured(1).replace("&amp;", "&"), m.captured(2)});
    }
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].second, QString::fromUtf8("カメラ"));
    EXPECT_EQ(pairs[1].second, QString::fromUtf8("本"));

    // Results of the first search, 100 a page in the program; 3 here to see the paging.
    const QByteArray path =
        QUrl(pairs[0].first).toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    QStringList seen;
    // The b parameter is the 1-based number of the first item, not a page number: 1, 4 and 7. The
    // last request gets a single item and no next link.
    for (int first = 1; first <= 7; first += 3) {
        const QString html = QString::fromUtf8(
            Site(c, host, path + "&n=3&b=" + QByteArray::number(first), cookie).body);
        seen += LinkedIds(html, "<!-- SET01 -->", QString::fromUtf8(">前のページ<"));
        EXPECT_EQ(html.contains("<P class=next>"), first < 7) << first;
    }
    EXPECT_EQ(seen, keys);

    // An account without saved searches gets an empty list.
    f.server.Scenario().Merge(QJsonObject{{"savedSearches", QJsonArray()}});
    EXPECT_FALSE(QString::fromUtf8(Site(c, host, listPath, cookie).body).contains("<h2>"));
}

TEST_F(Listings, SellerPagesListTheSellersItems) {
    const QByteArray host = "user.auctions.yahoo.co.jp";
    QStringList seen;
    for (int page = 1; page <= 3; ++page) {
        const QString html = qv::FromEucJp(
            Site(c, host,
                 "/jp/user/sellerB?alocale=0jp&apg=" + QByteArray::number(page) + "&mode=0", cookie)
                .body);
        EXPECT_TRUE(html.contains(QString::fromUtf8("マイ・オークション")));
        // No markers are passed, so the whole page is searched; a link to an item anywhere else on
        // it would show up as a duplicate.
        seen += LinkedIds(html, {}, {});
        EXPECT_EQ(html.contains("<P class=next>"), page < 3) << page;
    }
    EXPECT_EQ(seen, keys);
    // A seller without items still gets a page that can be read, just with no auction links.
    EXPECT_TRUE(LinkedIds(qv::FromEucJp(Site(c, host, "/jp/user/nobody").body), {}, {}).isEmpty());
}

TEST_F(Listings, RakutenWatchListMarkersAndPaging) {
    // Four items at the fixture's page size of 3 make two pages, with 3 links and 1 link.
    const QStringList rkeys = {"a:11111111:00000001", "a:11111111:00000002", "b:22222222:00000003",
                               "a:11111111:00000004"};
    QVariantMap items;
    for (const QString& k : rkeys)
        items.insert(k, QVariantMap{{"price", 500}});
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items", items},
         {"watchLists", QVariantMap{{"RAKUTEN", QVariantList(rkeys.begin(), rkeys.end())}}}}));
    // Rakuten has its own login and form fields, so the Yahoo cookie from SetUp isn't used here.
    const RawAnswer login = Site(c, "grp01.id.rakuten.co.jp", "/rms/nid/login", {}, "u=me&p=pw");
    const QByteArray rcookie = CookieOf(login);
    ASSERT_FALSE(rcookie.isEmpty());
    int links = 0;
    for (int page = 1; page <= 2; ++page) {
        const QString html =
            qv::FromShiftJis(Site(c, "my.auction.rakuten.co.jp",
                                  "/rms/mya/wl/list/open?pn=" + QByteArray::number(page), rcookie)
                                 .body);
        const qsizetype start = html.indexOf(QString::fromUtf8(">残り時間"));
        const qsizetype end = html.indexOf(QString::fromUtf8(">すべてを<"));
        // Both positions are used to cut out the list below, so the test has to stop if either
        // marker is missing or they are in the wrong order.
        ASSERT_TRUE(start >= 0 && end > start);
        // These links have another form than the one LinkedIds looks for, so they are counted by
        // their fixed beginning. The check covers the total, not the order.
        links += html.mid(start, end - start).count("<a href=\"http://auction.rakuten.co.jp/item/");
        EXPECT_EQ(html.contains(QString::fromUtf8("\">次の")), page == 1) << page;
    }
    EXPECT_EQ(links, 4);
}

TEST_F(Listings, SavedSearchListFailures) {
    const QByteArray host = "search.auctions.yahoo.co.jp";
    const QByteArray listPath = "/myshortcut?type=list&rkf=1&done=x";
    // An error page instead of the list, for members as for anyone.
    f.server.Scenario().Merge(QJsonObject{{"savedSearchListStatus", 503}});
    const RawAnswer error = Site(c, host, listPath, cookie);
    EXPECT_EQ(error.status, 503);
    EXPECT_FALSE(QString::fromUtf8(error.body).contains("<h2>"));
    EXPECT_FALSE(QString::fromUtf8(error.body).contains(QString::fromUtf8("マイ・オークション")));
    // Merging a null value takes the forced status back, and the next request is answered with 200
    // again.
    f.server.Scenario().Merge(QJsonObject{{"savedSearchListStatus", QJsonValue()}});
    EXPECT_EQ(Site(c, host, listPath, cookie).status, 200);

    // A list that never ends: the page begins, and nothing of the list arrives.
    f.server.Scenario().Merge(
        QJsonObject{{"stalls", QJsonObject{{"yahooSavedSearchList", "hang"}}}});
    // Calls Exchange directly because Site has no way to pass a wait time; the default of 10
    // seconds would be spent in full on an answer that never completes.
    const RawAnswer hung = c.Exchange("GET http://" + host + listPath + " HTTP/1.1\r\nHost: " +
                                          host + "\r\nCookie: " + cookie + "\r\n\r\n",
                                      300);
    EXPECT_FALSE(hung.complete);
    // The body holds whatever part did arrive, since Exchange also fills it in for an incomplete
    // answer.
    EXPECT_FALSE(QString::fromUtf8(hung.body).contains("<h2>"));
    // Other pages are not held up.
    SimClient other(f.Port());
    // Needs a second client, because the connection of c is still tied up by the unfinished
    // answer.
    EXPECT_TRUE(Site(other, "user.auctions.yahoo.co.jp", "/jp/user/sellerB", cookie).complete);
}
