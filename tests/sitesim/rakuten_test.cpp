// The emulated Rakuten Auction: item-code search, item page, ID login inside the bid flow and
// every outcome the bid engine classifies.
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

// Exercises an in-process simulator over raw HTTP, addressing it as a proxy that answers under
// several host names. Each test builds its own server and scenario, so nothing carries over
// between tests. The helpers keep no cookies and follow no redirects: a test reads the session
// cookie from the login answer and hands it to each later request itself. A bid runs from the
// confirm address through the login on the ID host back to the confirmation page, and then to the
// commit address. What the site recorded is read back from the simulator's state as JSON.
const QString kKey = "a:12345678:87654321";
const QByteArray kAuctionHost = "auction.rakuten.co.jp";
const QByteArray kIdHost = "grp01.id.rakuten.co.jp";

QJsonObject Scenario(const QString& outcome, double endsIn = 3600) {
    return QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"RAKUTEN", QVariantMap{{"user@example.jp", "pw"}}}}},
         {"items", QVariantMap{{kKey, QVariantMap{{"title", "楽天の商品"},
                                                  {"price", 2000},
                                                  {"bids", 1},
                                                  {"quantity", 2},
                                                  {"shopStatus", 2},
                                                  {"endsInSeconds", endsIn},
                                                  {"outcome", outcome}}}}}});
}

// Builds the request by hand. The form must stay empty for methods other than POST, because its
// bytes are appended in any case but only POST announces their length.
RawAnswer Site(SimClient& c, const QByteArray& method, const QByteArray& host,
               const QByteArray& pathAndQuery, const QByteArray& cookie = {},
               const QByteArray& form = {}) {
    // The request line carries the full address, as a client writes it to a proxy; this is how one
    // loopback port can stand for many hosts.
    QByteArray req =
        method + " http://" + host + pathAndQuery + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    if (method == "POST")
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n";
    return c.Exchange(req + "\r\n" + form);
}

// Splits an absolute Location into host and path for the next proxy request.
QPair<QByteArray, QByteArray> Target(const QByteArray& location) {
    // Works on the encoded form throughout, so an address nested in the query keeps its escapes.
    // QUrl gives port -1 when none is written, hence a port is added only when it is above 0.
    const QUrl u = QUrl::fromEncoded(location);
    return {u.host().toLatin1() + (u.port() > 0 ? ":" + QByteArray::number(u.port()) : ""),
            u.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority)};
}

QString Sjis(const RawAnswer& a) {
    return qv::FromShiftJis(a.body);
}

// Bids without a session: the site sends the bidder to the ID login, which returns to the
// confirmation page. Gives the confirmation page and the session cookie.
RawAnswer BidWithLogin(SimClient& c, const QByteArray& price, const QByteArray& password,
                       QByteArray* cookie) {
    // No cookie is sent, which is what triggers the redirect to the login. The key is
    // percent-encoded for the form because it contains colons.
    RawAnswer a =
        Site(c, "POST", kAuctionHost, "/rms/bid/confirm", {},
             "key=" + QUrl::toPercentEncoding(kKey) + "&bid_price=" + price + "&bid_units=1");
    EXPECT_EQ(a.status, 302);
    auto [host, path] = Target(a.Header("location"));
    EXPECT_EQ(host, kIdHost);
    const QString login = QString::fromUtf8(Site(c, "GET", host, path).body);
    EXPECT_TRUE(login.contains("name=\"u\"") && login.contains("name=\"p\"") &&
                login.contains("name=\"submit\""));
    // Takes everything after "rd=", which holds as long as rd is the last query parameter. It is
    // decoded once here and encoded again for the form, so the return address is not escaped
    // twice.
    const QByteArray rd = QUrl::fromPercentEncoding(path.mid(path.indexOf("rd=") + 3)).toLatin1();
    a = Site(c, "POST", host, "/rms/nid/login", {},
             "rd=" + QUrl::toPercentEncoding(rd) + "&u=user%40example.jp&p=" + password +
                 "&submit=1");
    // A refused login answers with a page instead of a redirect. That page goes back to the caller
    // and the cookie is left untouched.
    if (a.status != 302) return a;
    // Only the name=value part before the first semicolon belongs in a Cookie header; the
    // attributes after it are for the client.
    const QByteArray setCookie = a.Header("set-cookie");
    *cookie = setCookie.left(setCookie.indexOf(';'));
    // The cookie is set on the ID host but needed on the auction host, so its domain has to be
    // their common parent.
    EXPECT_TRUE(setCookie.contains("Domain=rakuten.co.jp"));
    std::tie(host, path) = Target(a.Header("location"));
    return Site(c, "GET", host, path, *cookie);
}

} // namespace

TEST(SimRakuten, ItemCodeSearchAnswersItemsNotFoundAndServerErrors) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    // Each search uses up one of these errors: the loop below takes both, and the third request
    // for the same item succeeds.
    f.server.Scenario().Merge(QJsonObject{{"rakutenApiServerErrors", 2}});
    SimClient c(f.Port());
    // The item code comes last so that each request can simply append its own encoded key.
    const QByteArray base = "/services/api/AuctionItemCode/Search/20121010?format=xml&"
                            "applicationId=1&affiliateId=2&itemCode=";
    QDomDocument doc;
    // Reads the first element of that name in whatever document was parsed last, as it captures by
    // reference. An absent element gives an empty string, not a crash.
    auto text = [&](const char* tag) {
        return doc.elementsByTagName(tag).item(0).toElement().text();
    };
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(doc.setContent(
            Site(c, "GET", "app.rakuten.co.jp", base + QUrl::toPercentEncoding(kKey)).body));
        EXPECT_EQ(text("Status"), "ServerError");
    }
    ASSERT_TRUE(doc.setContent(
        Site(c, "GET", "app.rakuten.co.jp", base + QUrl::toPercentEncoding(kKey)).body));
    EXPECT_EQ(text("Status"), "Success");
    EXPECT_EQ(text("itemCode"), kKey);
    EXPECT_EQ(text("itemName"), QString::fromUtf8("楽天の商品"));
    EXPECT_EQ(text("itemPrice"), "2000");
    EXPECT_EQ(text("shopStatusFlag"), "2");
    // The parts of the key change places in the address: a:12345678:87654321 becomes
    // /item/12345678/a/87654321/.
    EXPECT_EQ(text("itemUrl"), "http://auction.rakuten.co.jp/item/12345678/a/87654321/");
    EXPECT_TRUE(text("affiliateUrl").startsWith("http://hb.afl.rakuten.co.jp/hgc/"));
    // Japan time without an offset, as the service writes it.
    EXPECT_EQ(text("endTime"), f.clock.Now().addSecs(3600).toOffsetFromUtc(9 * 3600).toString(
                                   "yyyy-MM-dd HH:mm:ss"));

    // The code decodes to b:1:2, which the scenario does not hold. The answer must then carry no
    // Item element at all, not an empty one.
    ASSERT_TRUE(doc.setContent(Site(c, "GET", "app.rakuten.co.jp", base + "b%3A1%3A2").body));
    EXPECT_EQ(text("Status"), "NotFound");
    EXPECT_EQ(doc.elementsByTagName("Item").count(), 0);
}

TEST(SimRakuten, AffiliateRedirectLeadsToTheItemPage) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    const QByteArray item = "http://auction.rakuten.co.jp/item/12345678/a/87654321/";
    // The target may arrive plain or percent-encoded; both forms must lead to the same Location.
    for (const QByteArray& pc : {item, QUrl::toPercentEncoding(item)}) {
        const RawAnswer a = Site(c, "GET", "hb.afl.rakuten.co.jp", "/hgc/abc/?pc=" + pc);
        EXPECT_EQ(a.status, 302);
        EXPECT_EQ(a.Header("location"), item);
    }
    EXPECT_EQ(Site(c, "GET", "hb.afl.rakuten.co.jp", "/hgc/abc/?pc=javascript:alert(1)")
                  .Header("location"),
              "http://auction.rakuten.co.jp/")
        << "only web addresses are followed";

    const RawAnswer a = Site(c, "GET", kAuctionHost, "/item/12345678/a/87654321/");
    EXPECT_EQ(a.Header("content-type"), "text/html; charset=Shift_JIS");
    const QString html = Sjis(a);
    // These pieces tie the page to the scenario: price 2000 with a thousands separator, quantity
    // 2, and the bid fields that exist only while bidding is open.
    for (const char* piece :
         {"現在価格", "itemprop=\"price\">2,000円</span>", "(出品個数：2)", "自動延長なし",
          "id=\"bid_price\"", "id=\"bid_units\"", "btn_nyusatsu.gif"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(piece))) << piece;
}

TEST(SimRakuten, StandaloneLoginAndLogout) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    const QString page =
        QString::fromUtf8(Site(c, "GET", "www.rakuten.co.jp", "/myrakuten/login.html").body);
    EXPECT_TRUE(page.contains("name=\"u\"") && page.contains("name=\"p\""));

    // No rd is sent here, so this is a login outside the bid flow. Its error text differs from the
    // one a wrong password gives inside the flow.
    RawAnswer a = Site(c, "POST", kIdHost, "/rms/nid/login", {}, "u=user%40example.jp&p=bad");
    EXPECT_TRUE(QString::fromUtf8(a.body).contains(
        QString::fromUtf8("ユーザID、パスワードの入力に誤りが")));
    a = Site(c, "POST", kIdHost, "/rms/nid/login", {}, "u=user%40example.jp&p=pw");
    // Without a Set-Cookie header indexOf gives -1 and left(-1) returns the whole empty value, so
    // a failed login is caught by the assertion below.
    const QByteArray cookie = a.Header("set-cookie").left(a.Header("set-cookie").indexOf(';'));
    ASSERT_FALSE(cookie.isEmpty());
    // The heading shows only for a live session, which makes this page the test for being logged
    // in.
    EXPECT_TRUE(Sjis(Site(c, "GET", "my.auction.rakuten.co.jp", "/rms/mya/wl/list/open", cookie))
                    .contains(QString::fromUtf8("マイ・オークション")));

    // Logout goes through the redirect host to the ID host.
    const QByteArray logout = "http://" + kIdHost + "/rms/nid/vc?__event=logout";
    // This host only forwards to the address in R2. Nothing is logged out until the next request
    // goes to the ID host.
    a = Site(c, "GET", "www.rakuten.co.jp", "/cow/?R2=" + QUrl::toPercentEncoding(logout), cookie);
    EXPECT_EQ(a.Header("location"), logout);
    Site(c, "GET", kIdHost, "/rms/nid/vc?__event=logout", cookie);
    // The old cookie is sent once more on purpose: the session must have ended at the site, not
    // merely been dropped by the client.
    EXPECT_FALSE(Sjis(Site(c, "GET", "my.auction.rakuten.co.jp", "/rms/mya/wl/list/open", cookie))
                     .contains(QString::fromUtf8("マイ・オークション")));
}

TEST(SimRakuten, BidFlowProducesEachOutcomePage) {
    struct Case {
        const char* outcome;
        QByteArray price;
        const char* confirmText; // on the page after the login
        bool confirmation;       // that page is the confirmation page
        // Null for the cases that stop before the confirmation page, so it may be read only when
        // the confirmation flag is set.
        const char* resultText;  // on the answer after the final button
        const char* recorded;
    };
    // The fourth case keeps the outcome "success" but bids 2050 on an item priced 2000. The
    // minimum is 2100, so the price check comes before the scripted outcome and the bid is
    // recorded as priceTooLow.
    const Case cases[] = {
        {"success", "2200", "入札内容の確認", true, "入札を受付けました", "success"},
        {"outbid", "2200", "入札内容の確認", true, "お客様よりも高値で入札しているため", "outbid"},
        {"rejected", "2200", "入札内容の確認", true, "エラーが発生しました", "rejected"},
        {"success", "2050", "入札可能な金額は2,100円以上となります", false, nullptr, "priceTooLow"},
        {"inputError", "2200", "入力エラーがあります", false, nullptr, "inputError"},
        {"alreadyWon", "2200", "すでにこのオークションで落札しています。", false, nullptr,
         "alreadyWon"},
        {"noPermission", "2200", "以下の項目を会員情報に追加登録することが必要です。", false,
         nullptr, "noPermission"},
        {"keitai", "2200", "ケータイ認証", false, nullptr, "keitai"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.outcome) + " " + k.price.constData());
        // A new server for each case keeps earlier bids out of the count checked below.
        SimFixture f;
        f.server.Scenario().SetStart(Scenario(k.outcome));
        SimClient c(f.Port());
        QByteArray cookie;
        const RawAnswer confirm = BidWithLogin(c, k.price, "pw", &cookie);
        const QString html = Sjis(confirm);
        EXPECT_TRUE(html.contains(QString::fromUtf8(k.confirmText))) << html.toStdString();
        // The newsletter box and the final button mark the confirmation page; an error page must
        // have neither, or a client could take it for a page to submit.
        EXPECT_EQ(html.contains("name=\"news_check_0\""), k.confirmation);
        EXPECT_EQ(html.contains("name=\"submit\""), k.confirmation);
        if (k.confirmation) {
            // The bidder clears the second newsletter box only.
            const RawAnswer result =
                Site(c, "POST", kAuctionHost, "/rms/bid/commit", cookie,
                     "key=" + QUrl::toPercentEncoding(kKey) + "&bid_price=" + k.price +
                         "&bid_units=1&news_check_0=1&news_check_2=1&submit=1");
            EXPECT_TRUE(Sjis(result).contains(QString::fromUtf8(k.resultText)));
        }
        const QJsonArray received = JsonOf(c.Get("/_sim/state"))
                                        .object()["items"]
                                        .toObject()[kKey]
                                        .toObject()["bidsReceived"]
                                        .toArray();
        // Refused bids are recorded too, including those stopped before the final button, and a
        // bid that passes both steps still counts once. A failure here ends the whole test, not
        // just this case.
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].toObject()["outcome"].toString(), k.recorded);
        if (k.confirmation) {
            // A cleared box is left out of the form, as a browser does, so news_check_1 must not
            // appear in the record.
            EXPECT_EQ(received[0].toObject()["newsletters"].toArray(),
                      QJsonArray({"news_check_0", "news_check_2"}));
        }
    }
}

TEST(SimRakuten, WrongPasswordInTheBidFlowAndBuyNow) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    QByteArray cookie;
    // The helper returns early with the ID host's error page, so the text is decoded as UTF-8 and
    // the cookie stays empty.
    const RawAnswer a = BidWithLogin(c, "2200", "bad", &cookie);
    EXPECT_TRUE(
        QString::fromUtf8(a.body).contains(QString::fromUtf8("ユーザID・パスワードに誤りがある")));

    // Changes the item on the running server: it can now only be bought at 9000, so the page must
    // offer the buy button and no price field.
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items",
          QVariantMap{{kKey, QVariantMap{{"buyNowOnly", true}, {"buyNowPrice", 9000}}}}}}));
    const QString page = Sjis(Site(c, "GET", kAuctionHost, "/item/12345678/a/87654321/"));
    EXPECT_TRUE(page.contains("btn_sokuraku.gif"));
    EXPECT_FALSE(page.contains("btn_nyusatsu.gif"));
    EXPECT_FALSE(page.contains("id=\"bid_price\""));
    // Repeats the flow with the right password. Only the cookie matters here, which the commit
    // below needs.
    BidWithLogin(c, "9000", "pw", &cookie);
    const RawAnswer won =
        Site(c, "POST", kAuctionHost, "/rms/bid/commit", cookie,
             "key=" + QUrl::toPercentEncoding(kKey) + "&bid_price=9000&bid_units=1");
    EXPECT_TRUE(Sjis(won).contains(QString::fromUtf8("落札できました")));
    // The purchase closes the auction at once, although its scheduled end is still an hour away
    // and the quantity was 2.
    EXPECT_TRUE(Sjis(Site(c, "GET", kAuctionHost, "/item/12345678/a/87654321/"))
                    .contains(QString::fromUtf8("このオークションは終了しました")));
}

TEST(SimRakuten, AuctionEndingAtTheFinalButton) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("endsAtCommit"));
    SimClient c(f.Port());
    QByteArray cookie;
    // Up to the confirmation page nothing tells the bidder.
    const QString confirm = Sjis(BidWithLogin(c, "2200", "pw", &cookie));
    EXPECT_TRUE(confirm.contains(QString::fromUtf8("入札内容の確認")));
    EXPECT_TRUE(confirm.contains("name=\"submit\""));
    EXPECT_TRUE(confirm.contains("name=\"news_check_0\""));

    // Drops the entries of the login and confirmation steps, so that the log checked below holds
    // the final submission alone.
    f.server.ClearRequestLog();
    const QByteArray form = "key=" + QUrl::toPercentEncoding(kKey) +
                            "&bid_price=2200&bid_units=1&news_check_1=1&submit=1";
    const RawAnswer result = Site(c, "POST", kAuctionHost, "/rms/bid/commit", cookie, form);
    ASSERT_TRUE(result.complete);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.Header("content-type"), "text/html; charset=Shift_JIS");
    const QString html = Sjis(result);
    EXPECT_TRUE(html.contains(QString::fromUtf8("このオークションは終了しました。")));
    for (const char* placed : {"入札を受付けました", "落札できました"})
        EXPECT_FALSE(html.contains(QString::fromUtf8(placed))) << placed;

    // What the site received: the submission (logged as sent) and one bid recorded as ended,
    // which moved neither the price nor the bid count.
    const QJsonArray log = f.server.RequestLog();
    // The log was copied before the state is queried below, so that query cannot be counted in it.
    ASSERT_EQ(log.size(), 1);
    EXPECT_EQ(log[0].toObject()["path"].toString(), "/rms/bid/commit");
    EXPECT_EQ(log[0].toObject()["form"].toObject()["bid_price"].toString(), "2200");
    const QJsonObject item =
        JsonOf(c.Get("/_sim/state")).object()["items"].toObject()[kKey].toObject();
    const QJsonArray received = item["bidsReceived"].toArray();
    ASSERT_EQ(received.size(), 1);
    const QJsonObject bid = received[0].toObject();
    EXPECT_EQ(bid["outcome"].toString(), "ended");
    EXPECT_EQ(bid["account"].toString(), "user@example.jp");
    EXPECT_EQ(bid["price"].toInt(), 2200);
    EXPECT_EQ(bid["newsletters"].toArray(), QJsonArray({"news_check_1"}));
    EXPECT_EQ(item["price"].toInt(), 2000);
    EXPECT_EQ(item["bids"].toInt(), 1);
    // A bid recorded as ended must not make its bidder the leader, just as it leaves the price at
    // 2000 and the count at 1.
    EXPECT_TRUE(item["highBidder"].toString().isEmpty());
    // The commit itself ended the auction: the scenario's end lies 3600 seconds ahead.
    EXPECT_TRUE(item["ended"].toBool());

    // From then on the item page says the auction has ended and offers no bid form.
    const QString page = Sjis(Site(c, "GET", kAuctionHost, "/item/12345678/a/87654321/"));
    EXPECT_TRUE(page.contains(QString::fromUtf8("このオークションは終了しました")));
    EXPECT_FALSE(page.contains("btn_nyusatsu.gif"));
}

TEST(SimRakuten, LoginAndLogoutPagesThatStall) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    QByteArray cookie;
    {
        SimClient c(f.Port());
        const RawAnswer a =
            Site(c, "POST", kIdHost, "/rms/nid/login", {}, "u=user%40example.jp&p=pw");
        cookie = a.Header("set-cookie").left(a.Header("set-cookie").indexOf(';'));
        ASSERT_FALSE(cookie.isEmpty());
    }
    // Opens a connection of its own for each call, so a stalled one is never reused. The session
    // is found by the cookie, not by the connection.
    const auto loggedIn = [&] {
        SimClient c(f.Port());
        return Sjis(Site(c, "GET", "my.auction.rakuten.co.jp", "/rms/mya/wl/list/open", cookie))
            .contains(QString::fromUtf8("マイ・オークション"));
    };
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"stalls", QVariantMap{{"rakutenLogout", "hang"}, {"rakutenIdLogin", 60000}}}}));

    // "hang": the page begins and never ends, and the site does nothing with the request.
    {
        SimClient c(f.Port());
        // Written out by hand because Site always waits up to 10 seconds; here 300 ms is enough to
        // see the page start and not finish.
        const RawAnswer a = c.Exchange("GET http://" + kIdHost +
                                           "/rms/nid/vc?__event=logout "
                                           "HTTP/1.1\r\nHost: " +
                                           kIdHost + "\r\nCookie: " + cookie + "\r\n\r\n",
                                       300);
        EXPECT_FALSE(a.complete);
        // Status and first bytes did arrive, which sets this stall apart from the delayed answer
        // further down, where the status stays 0.
        EXPECT_EQ(a.status, 200);
        EXPECT_TRUE(a.body.startsWith("<!DOCTYPE")) << a.body.constData();
        EXPECT_FALSE(QString::fromUtf8(a.body).contains(QString::fromUtf8("ログアウトしました")));
    }
    // The session is still alive, which shows that the hanging logout was not carried out.
    EXPECT_TRUE(loggedIn());
    // A number holds the answer back that many milliseconds: nothing arrives meanwhile.
    {
        SimClient c(f.Port());
        const RawAnswer a = c.Exchange("GET http://" + kIdHost +
                                           "/rms/nid/login?rd=x HTTP/1.1\r\n"
                                           "Host: " +
                                           kIdHost + "\r\n\r\n",
                                       300);
        EXPECT_FALSE(a.complete);
        // 0 is the initial value: with 60000 ms of delay, not even the status line arrives within
        // the 300 ms wait.
        EXPECT_EQ(a.status, 0);
    }
    // Other pages, and the same page by another method, are not held up.
    {
        SimClient c(f.Port());
        EXPECT_TRUE(Site(c, "GET", "www.rakuten.co.jp", "/myrakuten/login.html").complete);
        const RawAnswer a =
            Site(c, "POST", kIdHost, "/rms/nid/login", {}, "u=user%40example.jp&p=pw");
        // The delay is set for fetching the login form; posting to the same path goes through and
        // opens a session, while the cookie under test stays unchanged.
        EXPECT_TRUE(a.complete);
        EXPECT_FALSE(a.Header("set-cookie").isEmpty());
    }
    // Without the stall the logout works again.
    f.server.Scenario().Merge(QJsonObject{{"stalls", QJsonValue::Null}});
    {
        SimClient c(f.Port());
        // The same logout that hung before now completes, as the null merged above took the stalls
        // away.
        EXPECT_TRUE(Site(c, "GET", kIdHost, "/rms/nid/vc?__event=logout", cookie).complete);
    }
    // Closes the chain for the one cookie: still logged in after the hanging logout, logged out
    // after the completed one.
    EXPECT_FALSE(loggedIn());
}
