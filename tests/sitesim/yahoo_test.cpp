// The emulated Yahoo! Auctions: item page markers, remaining time, item services, login and
// every bid outcome at the HTTP level.
#include <QDomDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

const QByteArray kItemHost = "page.auctions.yahoo.co.jp";
const QByteArray kLoginHost = "login.yahoo.co.jp";

// Builds the one-item scenario that the tests here start from and then change with Merge(). The
// outcome decides how the site treats a bid that is otherwise acceptable. endsIn counts seconds
// from the site clock, and a negative value gives an auction that is already over. Expected values
// further down rest on these numbers: price 1000, 2 bids, automatic extension on.
QJsonObject Scenario(const QString& outcome, double endsIn = 3600) {
    return QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{"bidder1", "secret"}}}}},
         {"items", QVariantMap{{"x123456789", QVariantMap{{"title", "テスト商品＆ｶﾅ"},
                                                          {"price", 1000},
                                                          {"startPrice", 500},
                                                          {"bids", 2},
                                                          {"seller", "sellerA"},
                                                          {"autoExtension", true},
                                                          {"endsInSeconds", endsIn},
                                                          {"outcome", outcome}}}}}});
}

// Proxy-style request to a site host, with the session cookie when there is one.
RawAnswer Site(SimClient& c, const QByteArray& method, const QByteArray& host,
               const QByteArray& pathAndQuery, const QByteArray& cookie = {},
               const QByteArray& form = {}) {
    // The absolute URL in the request line picks the emulated site, so all hosts share the one
    // port of the fixture.
    QByteArray req =
        method + " http://" + host + pathAndQuery + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    // Content-Length is the byte count of the form, which follows the blank line. For a GET the
    // form stays empty and the request ends with that blank line.
    if (method == "POST")
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n";
    return c.Exchange(req + "\r\n" + form);
}

// Posts the login form and returns just the "name=value" part of Set-Cookie, cut at the first ';',
// ready to be passed to Site() as a Cookie header. An empty Set-Cookie gives an empty result,
// which the tests take as a refused login. The full answer goes to *page, which must not be null.
// The id and password are put into the form unencoded, so use only characters that need no URL
// encoding.
QByteArray Login(SimClient& c, const QByteArray& id, const QByteArray& password, RawAnswer* page) {
    *page = Site(c, "POST", kLoginHost, "/config/login", {},
                 "login=" + id + "&passwd=" + password + "&.persistent=y");
    const QByteArray cookie = page->Header("set-cookie");
    return cookie.left(cookie.indexOf(';'));
}

QString Euc(const RawAnswer& a) {
    return qv::FromEucJp(a.body);
}

// Reads the simulator's own state instead of a site page, so a test can check what was stored
// apart from what was shown. It looks at x123456789 only, and a missing key on the way gives an
// empty object.
QJsonObject ItemState(SimClient& c) {
    return JsonOf(c.Get("/_sim/state")).object()["items"].toObject()["x123456789"].toObject();
}

} // namespace

TEST(SimYahoo, ItemPageCarriesReaderMarkersInEucJp) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    const RawAnswer a = Site(c, "GET", "page3.auctions.yahoo.co.jp", "/jp/auction/x123456789");
    ASSERT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("content-type"), "text/html; charset=EUC-JP");
    const QString html = Euc(a);
    for (const char* marker :
         {"auction:Title\">テスト商品＆ｶﾅ<", "auction:Bids\">2<",
          "auction:Quantity\" content=\"1\">1<", "auction:StartPrice\">500円<",
          "auction:AuctionID\">x123456789<", "auction:SellerID\">sellerA<",
          "auction:SellerRating\">", "auction:Location\">東京都<", "auction:Price\">1,000円<",
          "<th>自動延長</th><td>：</td><td>あり</td>", ">ログイン<"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(marker))) << marker;
    EXPECT_EQ(html.count("auction:ImagePath"), 3);
    // The page gives the end time without a year, in Japan time, as the reader expects.
    const QDateTime end = f.clock.Now().addSecs(3600).toOffsetFromUtc(9 * 3600);
    EXPECT_TRUE(html.contains("auction:EndTime\">" + end.toString("MM/dd HH:mm") + "<"));
    EXPECT_FALSE(html.contains("name=\"Bid\"")) << "no bid form before login";

    EXPECT_EQ(Site(c, "GET", kItemHost, "/jp/auction/nosuchitem1").status, 404);
}

TEST(SimYahoo, MarkupSwitchesBreakTheMarkers) {
    SimFixture f;
    QJsonObject s = Scenario("success");
    f.server.Scenario().SetStart(s);
    // Merge() changes only the named keys of the item, so the title and price from SetStart()
    // stay. The switches also add up: the charset set here still applies after the next merge,
    // which is why that page is decoded as Shift_JIS too.
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items",
          QVariantMap{{"x123456789", QVariantMap{{"missingMarkers", QVariantList{"auction:Bids"}},
                                                 {"charset", "sjis"}}}}}}));
    SimClient c(f.Port());
    RawAnswer a = Site(c, "GET", kItemHost, "/jp/auction/x123456789");
    EXPECT_EQ(a.Header("content-type"), "text/html; charset=Shift_JIS");
    QString html = qv::FromShiftJis(a.body);
    EXPECT_FALSE(html.contains("auction:Bids"));
    // Leaving out one marker must not disturb the others, so that a test can take away a single
    // field.
    EXPECT_TRUE(html.contains("auction:Title"));

    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{"x123456789", QVariantMap{{"brokenMarkup", true}}}}}}));
    html = qv::FromShiftJis(Site(c, "GET", kItemHost, "/jp/auction/x123456789").body);
    // Unlike missingMarkers, which takes a list of names, this switch removes every "auction:"
    // marker at once.
    EXPECT_FALSE(html.contains("auction:"));

    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{"x123456789", QVariantMap{{"status", 503}}}}}}));
    // The status switch overrides the normal answer even though the item exists.
    EXPECT_EQ(Site(c, "GET", kItemHost, "/jp/auction/x123456789").status, 503);
}

TEST(SimYahoo, RemainingTimeFollowsTheSiteClock) {
    SimFixture f;
    // The relative end is turned into a fixed point in time when the scenario is loaded. Otherwise
    // advancing the clock below would not shorten the remaining time.
    f.server.Scenario().SetStart(Scenario("success", 120));
    SimClient c(f.Port());
    const QByteArray path = "/jp/now?aID=x123456789&nowtime=1";
    EXPECT_EQ(Site(c, "GET", "page7.auctions.yahoo.co.jp", path).body, "120");
    // 20 seconds pass, so 120 becomes 100. The 30-second offset merged next brings it to 70
    // without moving the fixture clock.
    f.clock.AdvanceMs(20000);
    EXPECT_EQ(Site(c, "GET", kItemHost, path).body, "100");
    // A site clock that runs ahead shortens the answer.
    f.server.Scenario().Merge(QJsonObject{{"clockOffsetMs", 30000}});
    EXPECT_EQ(Site(c, "GET", kItemHost, path).body, "70");
    // 70 minus 200 seconds would be -130. The answer stops at 0 and does not go negative after the
    // end.
    f.clock.AdvanceMs(200000);
    EXPECT_EQ(Site(c, "GET", kItemHost, path).body, "0");
    f.server.Scenario().Merge(QJsonObject{{"nowBroken", true}});
    // toInt() reports through this flag whether the whole body was a number. Its return value
    // alone would not do, since 0 is also a valid remaining time.
    bool numeric = false;
    Site(c, "GET", kItemHost, path).body.toInt(&numeric);
    EXPECT_FALSE(numeric);
}

TEST(SimYahoo, ItemServicesAnswerBothVersionsAndErrors) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    const QByteArray api = "auctions.yahooapis.jp";

    RawAnswer a =
        Site(c, "GET", api, "/AuctionWebService/V1/AuctionItem?appid=A&auctionID=x123456789");
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(a.body));
    // Captures doc by reference, so after each setContent() it reads the newest answer. A missing
    // tag gives a null element and so an empty text, which makes a comparison fail but does not
    // crash. Tag names are case-sensitive, which keeps V1 "price" apart from V2 "Price".
    auto text = [&](const char* tag) {
        return doc.elementsByTagName(tag).item(0).toElement().text();
    };
    EXPECT_EQ(text("auctionID"), "x123456789");
    // V1 adds the yen sign but no thousands separator, unlike the item page with its "1,000円". V2
    // below gives the bare number.
    EXPECT_EQ(text("price"), QString::fromUtf8("1000円"));
    EXPECT_EQ(text("bidinc"), QString::fromUtf8("100円"));
    EXPECT_EQ(text("title"), QString::fromUtf8("テスト商品＆ｶﾅ"));
    EXPECT_EQ(text("url"), "http://page.auctions.yahoo.co.jp/jp/auction/x123456789");
    EXPECT_EQ(doc.elementsByTagName("image1").item(0).toElement().attribute("width"), "600");

    a = Site(c, "GET", api, "/AuctionWebService/V2/auctionItem?appid=A&auctionID=x123456789");
    ASSERT_TRUE(doc.setContent(a.body));
    EXPECT_EQ(text("AuctionID"), "x123456789");
    EXPECT_EQ(text("Price"), "1000");
    EXPECT_EQ(text("IsAutomaticExtension"), "true");
    // The expected time is converted to UTC+9 first, so the test does not depend on the time zone
    // of the machine. The format string holds no offset, hence the literal "+09:00" at the end.
    EXPECT_EQ(text("EndTime"),
              f.clock.Now().addSecs(3600).toOffsetFromUtc(9 * 3600).toString(
                  "yyyy-MM-ddTHH:mm:ss") +
                  "+09:00");
    EXPECT_TRUE(doc.elementsByTagName("Result").count() == 1);

    struct Case {
        QByteArray query;
        const char* code;
    };
    // Creates a second item that has nothing but an API error. It must answer just as the unknown
    // item does, while the third case names an existing item but leaves out appid and gets a
    // different code.
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{"y222222222", QVariantMap{{"apiError", "104"}}}}}}));
    for (const Case& k :
         {Case{"appid=A&auctionID=nosuch", "104"}, Case{"appid=A&auctionID=y222222222", "104"},
          Case{"auctionID=x123456789", "100"}}) {
        a = Site(c, "GET", api, "/AuctionWebService/V2/auctionItem?" + k.query);
        ASSERT_TRUE(doc.setContent(a.body));
        // An error is still well-formed XML. What sets it apart is that it has a Code and no
        // Result element.
        EXPECT_EQ(doc.elementsByTagName("Result").count(), 0) << k.query.constData();
        EXPECT_EQ(text("Code"), k.code) << k.query.constData();
    }
}

TEST(SimYahoo, LoginOutcomesAndSession) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    RawAnswer page;
    // The login form carries the fields the login fills.
    page = Site(c, "GET", kLoginHost, "/config/login");
    const QString form = QString::fromUtf8(page.body);
    for (const char* piece : {"id=\"username\"", "id=\"passwd\"", "id=\"persistent\""})
        EXPECT_TRUE(form.contains(piece)) << piece;

    // Refusal is recognised by the missing cookie. The page text is checked as well, because it
    // tells a wrong password from the captcha case below.
    EXPECT_TRUE(Login(c, "bidder1", "wrong", &page).isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(page.body).contains(QString::fromUtf8("パスワードが正しくありません")));
    EXPECT_TRUE(Login(c, "nobody", "secret", &page).isEmpty());

    // This setting applies to the whole site, not to one account, and wins even over the correct
    // password used here.
    f.server.Scenario().Merge(QJsonObject{{"yahooLogin", "captcha"}});
    EXPECT_TRUE(Login(c, "bidder1", "secret", &page).isEmpty());
    EXPECT_TRUE(
        QString::fromUtf8(page.body).contains(QString::fromUtf8("文字認証を行うことで、引き続き")));
    // Merging null takes the captcha setting away again. Without this step the login below would
    // fail too.
    f.server.Scenario().Merge(QJsonObject{{"yahooLogin", QJsonValue::Null}});

    const QByteArray cookie = Login(c, "bidder1", "secret", &page);
    ASSERT_FALSE(cookie.isEmpty());
    // The session starts on the login host but is used on the auction hosts. The cookie needs
    // their common parent domain for a browser to send it to both.
    EXPECT_TRUE(page.Header("set-cookie").contains("Domain=yahoo.co.jp"));
    QString html = Euc(Site(c, "GET", kItemHost, "/jp/auction/x123456789", cookie));
    EXPECT_TRUE(html.contains(QString::fromUtf8("ようこそ、<strong>bidder1</strong>")));
    EXPECT_TRUE(
        html.contains(QString::fromUtf8("<p class=\"decEmMsg02\">1,100円以上の金額で入札できます")))
        << "lowest bid is price + increment (1000 + 100)";
    EXPECT_TRUE(html.contains(QString::fromUtf8("value=\"確認する\"")));

    // Logging out ends the session.
    Site(c, "GET", kLoginHost, "/config/login?.lg=jp&.intl=jp&logout=1", cookie);
    // The same cookie is sent again on purpose: the session has to end on the server, not just by
    // the client dropping its cookie.
    html = Euc(Site(c, "GET", kItemHost, "/jp/auction/x123456789", cookie));
    EXPECT_FALSE(html.contains(QString::fromUtf8("ようこそ")));
    EXPECT_TRUE(html.contains(QString::fromUtf8(">ログイン<")));
}

TEST(SimYahoo, BidFlowProducesEachOutcomePage) {
    // texts must all appear on the final page. recorded is the outcome stored with the bid, which
    // can differ from the scripted one.
    struct Case {
        const char* outcome;
        QByteArray bid;
        double endsIn;
        int status;
        std::vector<const char*> texts;
        const char* recorded;
    };
    // The scripted outcome counts only if the bid passes the ordinary checks. With "success" a bid
    // of 1050 is still too low, since 1000 + 100 = 1100 is the minimum, and an end of -5 seconds
    // gives "ended". In the other direction, 5000 would be high enough but is refused because
    // "priceTooLow" is scripted.
    const std::vector<Case> cases = {
        {"success", "1300", 3600, 200, {"入札を受け付けました"}, "success"},
        {"success",
         "1050",
         3600,
         200,
         {"入札できませんでした", "有効な入札金額を入力してください",
          "現在の入札額よりも高い値を設定してください", "現在の価格</th><td class=decBg01>1,000円"},
         "priceTooLow"},
        {"priceTooLow",
         "5000",
         3600,
         200,
         {"入札できませんでした", "現在の入札額よりも高い値を設定してください"},
         "priceTooLow"},
        {"outbid",
         "1300",
         3600,
         200,
         {"入札できませんでした", "有効な入札金額を入力してください",
          "自動入札であなたの入札価格を上回る入札が行われました"},
         "outbid"},
        {"belowReserve",
         "1300",
         3600,
         200,
         {"有効な入札金額を入力してください", "出品者が設定した最低落札価格よりも低い金額です"},
         "belowReserve"},
        {"rejected",
         "1300",
         3600,
         200,
         {"入札できませんでした", "有効な入札金額を入力してください"},
         "rejected"},
        {"success", "1300", -5, 200, {"このオークションは終了しています"}, "ended"},
        {"serverError", "1300", 3600, 500, {}, "serverError"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.outcome) + " " + k.bid.constData());
        // Each case needs its own server. The checks below count on starting from price 1000, 2
        // bids and an empty list of received bids.
        SimFixture f;
        f.server.Scenario().SetStart(Scenario(k.outcome, k.endsIn));
        SimClient c(f.Port());
        RawAnswer page;
        const QByteArray cookie = Login(c, "bidder1", "secret", &page);
        ASSERT_FALSE(cookie.isEmpty());
        const QByteArray bidForm = "aID=x123456789&Bid=" + k.bid;
        // The bid goes through the same two steps as in a browser: the preview returns a
        // confirmation page, and the form there leads to placebid. The preview succeeds in every
        // case here, even for an ended auction or a bid that is too low, so the outcome shows only
        // after the second step.
        page = Site(c, "POST", kItemHost, "/jp/show/bidpreview", cookie, bidForm);
        const QString confirm = Euc(page);
        // Stops the case if there is no way on to placebid, because the later checks would then
        // say nothing about the outcome.
        ASSERT_TRUE(confirm.contains("placebid")) << confirm.toStdString();
        EXPECT_TRUE(confirm.contains("name=\"mnewsoptin\""));
        page = Site(c, "POST", kItemHost, "/jp/config/placebid", cookie,
                    bidForm + "&Quantity=1&mnewsoptin=1");
        EXPECT_EQ(page.status, k.status);
        const QString html = Euc(page);
        for (const char* t : k.texts)
            EXPECT_TRUE(html.contains(QString::fromUtf8(t))) << t;
        if (QByteArray(k.outcome) != "rejected" && QByteArray(k.outcome) != "success") {
            EXPECT_FALSE(html.contains(QString::fromUtf8("入札を受け付けました")));
        }

        const QJsonObject item = ItemState(c);
        const QJsonArray received = item["bidsReceived"].toArray();
        // Exactly one entry shows that the preview did not store a bid of its own, and that
        // refused bids and the 500 answer are recorded as well.
        ASSERT_EQ(received.size(), 1);
        EXPECT_EQ(received[0].toObject()["outcome"].toString(), k.recorded);
        EXPECT_EQ(received[0].toObject()["account"].toString(), "bidder1");
        // The stored price is the amount the bidder entered, not the price the item reaches.
        EXPECT_EQ(received[0].toObject()["price"].toInt(), k.bid.toInt());
        // The entered amount works as a maximum. A bid of 1300 lifts the price by one increment
        // only, from 1000 to 1100, and the count goes from 2 to 3. An outbid bid is left out of
        // both branches, so nothing is claimed about the item's count or price there.
        if (QByteArray(k.recorded) == "success") {
            EXPECT_EQ(item["bids"].toInt(), 3);
            EXPECT_EQ(item["price"].toInt(), 1100);
        } else if (QByteArray(k.recorded) != "outbid") {
            EXPECT_EQ(item["bids"].toInt(), 2) << "a refused bid changes nothing";
        }
    }
}

TEST(SimYahoo, AccountRestrictionsAndConfirmationProblems) {
    struct Case {
        const char* outcome;
        const char* itemText;    // on the item page after login
        const char* confirmText; // on the confirmation page
    };
    // The first three outcomes stop the bidder on the item page, so they have no confirmation
    // text. For the last two the item page still shows its usual button, and the problem appears
    // one step later.
    const Case cases[] = {
        {"starClub", "スタークラブのランク獲得者", nullptr},
        {"paidMember", "この商品の入札には、会員登録（有料）が必要です", nullptr},
        {"notRegistered", "入札の前に利用登録を行ってください", nullptr},
        {"wrongPassword", "確認する", "正しいパスワードを入力してください"},
        {"noBidButton", "確認する", "入札内容の確認"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.outcome);
        SimFixture f;
        f.server.Scenario().SetStart(Scenario(k.outcome));
        SimClient c(f.Port());
        RawAnswer page;
        // The cookie is needed because these messages depend on the account. A visitor without a
        // login gets no bid form in any case.
        const QByteArray cookie = Login(c, "bidder1", "secret", &page);
        const QString item = Euc(Site(c, "GET", kItemHost, "/jp/auction/x123456789", cookie));
        EXPECT_TRUE(item.contains(QString::fromUtf8(k.itemText)));
        // A null confirmText means that the item page itself must offer no bid field, so there is
        // no preview to send.
        if (!k.confirmText) {
            EXPECT_FALSE(item.contains("name=\"Bid\""));
            continue;
        }
        const QString confirm = Euc(
            Site(c, "POST", kItemHost, "/jp/show/bidpreview", cookie, "aID=x123456789&Bid=1300"));
        EXPECT_TRUE(confirm.contains(QString::fromUtf8(k.confirmText)));
        // The missing "placebid" is what stops the flow. The "noBidButton" page carries an
        // ordinary confirmation text, so the text alone would not reveal the problem.
        EXPECT_FALSE(confirm.contains("placebid"));
    }
}

TEST(SimYahoo, BuyNowOnlyItemAndAutomaticExtension) {
    SimFixture f;
    QJsonObject s = Scenario("success", 120);
    f.server.Scenario().SetStart(s);
    // Adds a second item beside x123456789, which the extension check at the end of the test still
    // needs.
    f.server.Scenario().Merge(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{"b987654321", QVariantMap{{"buyNowOnly", true},
                                                          {"buyNowPrice", 8000},
                                                          {"price", 8000},
                                                          {"endsInSeconds", 3600}}}}}}));
    SimClient c(f.Port());
    RawAnswer page;
    const QByteArray cookie = Login(c, "bidder1", "secret", &page);
    const QString html = Euc(Site(c, "GET", kItemHost, "/jp/auction/b987654321", cookie));
    EXPECT_TRUE(html.contains(QString::fromUtf8("以下の金額でいますぐ落札できます")));
    // Only a text field for typing an amount is ruled out. The search is narrower than a plain
    // name="Bid", so a Bid field of another type would pass.
    EXPECT_FALSE(html.contains("type=\"text\" name=\"Bid\""));
    // The current price stays empty although the scenario sets one. The 8000 must appear under
    // BidOrBuyPrice only.
    EXPECT_TRUE(html.contains("auction:Price\"><"));
    EXPECT_TRUE(html.contains(QString::fromUtf8("auction:BidOrBuyPrice\">8,000円<")));

    // A bid two minutes before the end of an extending auction moves the end by five minutes.
    Site(c, "POST", kItemHost, "/jp/config/placebid", cookie, "aID=x123456789&Bid=1500");
    // 120 seconds were left and the extension adds 300, which gives 420. This needs the
    // autoExtension flag from Scenario() and an accepted bid, and 1500 is above the minimum of
    // 1100. The bid was posted straight to placebid, so the site does not insist on a preview
    // first.
    EXPECT_EQ(Site(c, "GET", kItemHost, "/jp/now?aID=x123456789").body, "420");
}

TEST(SimYahoo, RegistrationStatusPageFollowsTheSession) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario("success"));
    SimClient c(f.Port());
    // Without a cookie the page still answers 200 and asks for a login in its text, so the status
    // alone does not tell the two states apart.
    RawAnswer page = Site(c, "GET", "auctions.yahoo.co.jp", "/jp/show/entry_navi");
    EXPECT_EQ(page.status, 200);
    QString html = Euc(page);
    EXPECT_TRUE(html.contains(QString::fromUtf8("<h1>利用登録の確認</h1>")));
    EXPECT_TRUE(html.contains(QString::fromUtf8("ログインすると利用登録の状況を確認できます。")));
    // Its help link asks for a window of its own.
    EXPECT_TRUE(html.contains("target=\"_blank\""));

    const QByteArray cookie = Login(c, "bidder1", "secret", &page);
    ASSERT_FALSE(cookie.isEmpty());
    // The session from the login host must also be known on this third host, which is neither the
    // login nor the item host.
    html = Euc(Site(c, "GET", "auctions.yahoo.co.jp", "/jp/show/entry_navi", cookie));
    EXPECT_TRUE(html.contains(QString::fromUtf8("bidder1 さんは入札できます（利用登録済み）。")));
}
