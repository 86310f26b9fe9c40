// The web-service clients against the site simulator (reached as a proxy under the real host
// names): the Yahoo! item service in both versions, the Rakuten item-code search with its
// retries and answer forms, affiliate links, and the spacing of calls.
#include "sites/WebApi.h"

#include "../integration/SimSuite.h"
#include "TestEnv.h"
#include "sites/ApiCallLimiter.h"
#include "sites/AuctionUrl.h"
#include "util/Clock.h"
#include "util/File.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::SimPeer;

namespace {

// The Yahoo! key is one word. The Rakuten key has three parts joined by colons: the tests expect
// them percent-encoded in the query (a%3A10000123%3A10000456) and rearranged in the item address
// (/item/10000123/a/10000456/).
const QString kYahooKey = QStringLiteral("x123456789");
const QString kRakutenKey = QStringLiteral("a:10000123:10000456");
const QString kRakutenPath = QStringLiteral("/services/api/AuctionItemCode/Search/20121010");

QString U(const char16_t* s) {
    return QString::fromUtf16(s);
}

// Each test gets a new client, limiter, cookie jar and log from its own fixture object, while the
// simulator comes from the suite and is put back by SetUp. A test describes items with Scenario,
// calls m_client, then checks three things: the returned record, what the hooks collected, and the
// requests the simulator saw.
class WebApiSim : public qvtest::SimSuite<WebApiSim> {
protected:
    // Runs after the members are built, so the credentials have already been taken from m_hosts.
    // Scheme, proxy, limiter options and hooks are set here, before a test makes its first call.
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so without a simulator the
        // reason is shown once instead of a run of failed reads.
        ASSERT_TRUE(s_started) << s_error.toStdString();
        sim().Post(QStringLiteral("/_sim/reset"));
        // Tests count requests exactly, so the record has to begin empty.
        sim().ClearRequests();
        m_hosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
        m_fetcher.SetProxySetting(sim().ProxySetting());
        ApiCallLimiter::Options o;
        // Notes the wait and then really waits. The spacing tests compare arrival times at the
        // server, so a hook that only recorded would let the calls through too close together.
        o.sleepMs = [this](qint64 ms) {
            m_sleeps << ms;
            WaitMs(int(ms));
        };
        m_limiter.Configure(o);
        WebApiHooks hooks;
        hooks.debugLog = [this](const QString& line) { m_log << line; };
        hooks.busyLamp = [this](bool on) { m_lamp << on; };
        hooks.answerLogFolder = m_dir.path();
        m_client.SetHooks(hooks);
    }
    // Takes UTF-8 JSON: plain literals are passed as they are, texts filled in with arg() are
    // converted first.
    void Scenario(const QByteArray& json) { sim().Post(QStringLiteral("/_sim/scenario"), json); }
    // Request times as the server saw them.
    QList<QDateTime> Times(const QString& path) {
        // One entry for each request to the path. A time that cannot be parsed becomes an invalid
        // QDateTime but still counts, so the size of the list is the number of requests. The
        // format with milliseconds matters because intervals are checked to within 2 ms.
        QList<QDateTime> out;
        for (const QJsonObject& r : sim().RequestsFor(path))
            out << QDateTime::fromString(r.value(QStringLiteral("time")).toString(),
                                         Qt::ISODateWithMs);
        return out;
    }

    qvtest::TempDir m_dir;
    // Declaration order matters from here to m_client: members are built from top to bottom and
    // destroyed in reverse, and each of the later ones is given earlier ones (the fetcher the jar,
    // the limiter the clock, the client all but the jar).
    SiteHosts m_hosts;
    SharedCookieJar m_jar;
    PageFetcher m_fetcher{&m_jar};
    SystemClock m_clock;
    ApiCallLimiter m_limiter{m_clock};
    WebApiClient m_client{m_fetcher, m_hosts, m_limiter, m_clock,
                          WebApiCredentials::FromHosts(m_hosts)};
    // Filled by the hooks set in SetUp: waits asked for by the limiter, debug lines, and the busy
    // lamp's on and off calls in order.
    QList<qint64> m_sleeps;
    QStringList m_log;
    QList<bool> m_lamp;

};

// A whole second an hour from now, written as the scenario takes it (local time).
QDateTime EndInAnHour() {
    // Qt::ISODate writes no milliseconds, so a fraction left here would be lost in the scenario
    // and the comparison with the returned end would fail. 10:20:30.456 becomes 10:20:30.000,
    // which makes the result up to 999 ms short of an hour.
    QDateTime t = QDateTime::currentDateTime().addSecs(3600);
    return t.addMSecs(-t.time().msec());
}

} // namespace

TEST_F(WebApiSim, YahooItemServiceBothVersionsReadEveryField) {
    const QDateTime end = EndInAnHour();
    const QDateTime start = end.addDays(-2);
    // The three-argument arg() fills all places in one pass, so a value holding a percent sign and
    // a digit would not be filled in again.
    Scenario(QStringLiteral(R"({"items": {"%1": {"title": "カメラ＆レンズ", "seller": "sellerA",
        "location": "大阪府", "price": 1200, "startPrice": 500, "bids": 3, "quantity": 2,
        "buyNowPrice": 5000, "autoExtension": true, "images": 3, "start": "%2", "end": "%3"}}})")
                 .arg(kYahooKey, start.toString(Qt::ISODate), end.toString(Qt::ISODate))
                 .toUtf8());

    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        const FetchedItem item = m_client.FetchYahooItem(version, kYahooKey);
        // No error code means success; a null QString equals an empty one, so either passes.
        EXPECT_EQ(item.ResultCode, QString());
        EXPECT_EQ(item.AuctionId, kYahooKey);
        EXPECT_EQ(item.Url, QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/x123456789"));
        EXPECT_EQ(item.Title, U(u"カメラ＆レンズ"));
        EXPECT_EQ(item.SellerId, QStringLiteral("sellerA"));
        EXPECT_EQ(item.SellerLocation, U(u"大阪府"));
        EXPECT_EQ(item.SellerItemListUrl, QStringLiteral("http://user.auctions.yahoo.co.jp/jp/user/sellerA"));
        EXPECT_EQ(item.StartPrice, YenToCurrency(500));
        EXPECT_EQ(item.CurrentPrice, YenToCurrency(1200));
        EXPECT_EQ(item.BidUnit, 100);
        EXPECT_EQ(item.Quantity, 2);
        EXPECT_EQ(item.Bids, 3);
        EXPECT_EQ(item.BuyItNowPrice, YenToCurrency(5000));
        EXPECT_FALSE(item.Reserved);
        // The answer writes Japan time with its offset; the record holds this machine's time.
        EXPECT_EQ(item.StartTime, start);
        EXPECT_EQ(item.EndTime, end);
        // Slots count from 0 but the addresses from 1. The expected sizes shrink with n: 600x450,
        // 500x400, 400x350. Only the end of the address is compared, which leaves the host open.
        for (int n = 0; n < 3; ++n) {
            EXPECT_TRUE(item.Images[size_t(n)].Url.endsWith(
                QStringLiteral("/_test/img.png?n=%1").arg(n + 1)))
                << item.Images[size_t(n)].Url.toStdString();
            EXPECT_EQ(item.Images[size_t(n)].Width, 600 - 100 * n);
            EXPECT_EQ(item.Images[size_t(n)].Height, 450 - 50 * n);
        }
        // The versions fill SellerRating differently: version 1 gives the points as text, version
        // 2 an address, with the points in SellerPoint.
        if (version == 1) {
            EXPECT_EQ(item.SellerRating, QStringLiteral("100"));
            EXPECT_FALSE(item.AutoExtension) << "version 1 does not tell";
        } else {
            EXPECT_EQ(item.SellerRating,
                      QStringLiteral("http://rating4.auctions.yahoo.co.jp/jp/show/rating?userID=sellerA"));
            EXPECT_EQ(item.SellerPoint, 100);
            EXPECT_TRUE(item.AutoExtension);
            EXPECT_TRUE(item.TimeLeft.endsWith(U(u" 秒")));
            // Takes the number before the first space, so "3598 秒" gives 3598. Text that is no
            // number gives 0 and fails the lower bound. The range allows for the cut-off fraction
            // of a second and for nearly 100 s of test run.
            const int seconds = item.TimeLeft.section(u' ', 0, 0).toInt();
            EXPECT_GT(seconds, 3500);
            EXPECT_LE(seconds, 3600);
        }
    }
    // Each call asked the service with the application ID and the auction ID.
    for (const QString& path : {QStringLiteral("/AuctionWebService/V1/AuctionItem"),
                                QStringLiteral("/AuctionWebService/V2/auctionItem")}) {
        const QList<QJsonObject> requests = sim().RequestsFor(path);
        // The loop above called each version once, so a second request on either path would mean a
        // repeated call.
        ASSERT_EQ(requests.size(), 1) << path.toStdString();
        const QUrlQuery q(requests.first().value(QStringLiteral("query")).toString());
        EXPECT_EQ(q.queryItemValue(QStringLiteral("auctionID")), kYahooKey);
        EXPECT_EQ(q.queryItemValue(QStringLiteral("appid")),
                  m_hosts.Value(QString::fromLatin1(role::kYahooApplicationId)));
    }
    EXPECT_TRUE(m_log.contains(QStringLiteral("//----\tYahooAPI AuctionItem")));
    // Two calls, each switching the lamp on and then off again.
    EXPECT_EQ(m_lamp, (QList<bool>{true, false, true, false}));
    // Version 2 answers are kept for the debug log.
    EXPECT_TRUE(qvtest::ReadAll(m_dir.file(QStringLiteral("ヤフオク_商品詳細_API_V2.TXT")))
                    .contains("<AuctionID>x123456789</AuctionID>"));
}

TEST_F(WebApiSim, YahooItemServiceOneImageAndErrors) {
    Scenario(R"({"items": {"x111111111": {"price": 100, "images": 1, "endsInSeconds": 600},
                           "y222222222": {"apiError": "102"}}})");
    // With one image the other slots are still there but have empty addresses, so readers must
    // test the address.
    FetchedItem item = m_client.FetchYahooItem(2, QStringLiteral("x111111111"));
    EXPECT_FALSE(item.Images[0].Url.isEmpty());
    EXPECT_TRUE(item.Images[1].Url.isEmpty());
    EXPECT_TRUE(item.Images[2].Url.isEmpty());

    // The first key is not in the scenario and gives 104, the second is told to answer with 102.
    // Both are tried in both versions.
    struct Case {
        QString key;
        QString code;
    } cases[] = {{QStringLiteral("z999999999"), QStringLiteral("104")},
                 {QStringLiteral("y222222222"), QStringLiteral("102")}};
    for (const Case& c : cases) {
        for (int version : {1, 2}) {
            m_log.clear();
            item = m_client.FetchYahooItem(version, c.key);
            EXPECT_EQ(item.ResultCode, c.code) << version;
            // The rest of the record stays empty: the caller decides on the page fallback.
            FetchedItem expected;
            // Comparing whole records catches any field filled in beside the code, such as the
            // auction ID that was asked for.
            expected.ResultCode = c.code;
            EXPECT_EQ(item, expected) << version;
            EXPECT_FALSE(m_client.LastYahooApiError().isEmpty());
        }
    }
}

TEST_F(WebApiSim, RakutenSearchReadsTheItemAndRotatesApplicationIds) {
    const QDateTime end = EndInAnHour();
    Scenario(QStringLiteral(R"({"items": {"%1": {"title": "時計 A&amp;B", "price": 2000,
        "startPrice": 1000, "buyNowPrice": 9000, "bids": 4, "seller": "店舗", "shopStatus": 2,
        "genreId": 555, "end": "%2"}}})")
                 .arg(kRakutenKey, end.toString(Qt::ISODate))
                 .toUtf8());
    QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
    EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("Success"));
    ASSERT_EQ(items.size(), 1);
    const RakutenApiItem& it = items.first();
    // The scenario's title holds the five characters &amp; and the record must hold a single &.
    EXPECT_EQ(it.ItemName, U(u"時計 A&B")) << "entities decoded";
    EXPECT_EQ(it.ItemCode, kRakutenKey);
    EXPECT_EQ(it.ItemPrice, YenToCurrency(2000));
    EXPECT_EQ(it.MinPrice, YenToCurrency(1000));
    EXPECT_EQ(it.BlowPrice, YenToCurrency(9000));
    EXPECT_TRUE(it.BlowFlag);
    EXPECT_FALSE(it.ResultFlag);
    EXPECT_TRUE(it.ImageFlag);
    EXPECT_EQ(it.BidCount, 4);
    EXPECT_EQ(it.ShopName, U(u"店舗"));
    EXPECT_EQ(it.ShopStatusFlag, 2);
    EXPECT_EQ(it.GenreId, 555);
    EXPECT_FLOAT_EQ(it.AffiliateRate, 1.0f);
    EXPECT_EQ(it.ItemUrl, QStringLiteral("http://auction.rakuten.co.jp/item/10000123/a/10000456/"));
    EXPECT_EQ(it.EndTime, end);
    EXPECT_EQ(m_client.LastRakutenPaging().Count, 1);
    EXPECT_EQ(m_client.LastRakutenPaging().Carrier, 0);

    // The first search left the carrier argument out and reported 0; with the flag the answer
    // reports 1 and the query ends in &carrier=1.
    items = m_client.RakutenItemCodeSearch(kRakutenKey, kRakutenSearchCarrier);
    EXPECT_EQ(m_client.LastRakutenPaging().Carrier, 1);

    const QList<QJsonObject> requests = sim().RequestsFor(kRakutenPath);
    ASSERT_EQ(requests.size(), 2);
    QStringList ids;
    for (const QJsonObject& r : requests) {
        const QString query = r.value(QStringLiteral("query")).toString();
        // Looks at the undecoded query, since decoding would hide whether the colons were escaped.
        EXPECT_TRUE(query.contains(QLatin1String("itemCode=a%3A10000123%3A10000456")))
            << query.toStdString();
        EXPECT_TRUE(query.contains(QLatin1String("format=xml")));
        EXPECT_TRUE(query.contains(
            "affiliateId=" + m_hosts.Value(QString::fromLatin1(role::kMakerRakutenAffiliateId))));
        ids << QUrlQuery(query).queryItemValue(QStringLiteral("applicationId"));
    }
    EXPECT_TRUE(requests[1].value(QStringLiteral("query")).toString().endsWith(QLatin1String("&carrier=1")));
    // Two requests were made, so the lists are equal only if exactly two IDs are configured and
    // they are used in order from the first. The new client of each test makes the rotation start
    // there.
    EXPECT_EQ(ids, WebApiCredentials::FromHosts(m_hosts).RakutenAppIds) << "each request takes the next ID";
    EXPECT_TRUE(m_log.contains(QStringLiteral("API Status = Success:")));
}

TEST_F(WebApiSim, RakutenServerErrorIsRetriedAndNotFoundEndsAtOnce) {
    // Two server errors come before the good answer, so one search makes three requests: the first
    // try and retries 1 and 2.
    Scenario(QStringLiteral(R"({"items": {"%1": {"price": 2000, "endsInSeconds": 600}},
                                "rakutenApiServerErrors": 2})")
                 .arg(kRakutenKey)
                 .toUtf8());
    QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
    EXPECT_EQ(items.size(), 1);
    EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("Success"));
    const QList<QDateTime> times = Times(kRakutenPath);
    ASSERT_EQ(times.size(), 3);
    // Compares neighbouring arrivals, here two gaps. With 2 ms of slack a gap of 1498 ms still
    // passes.
    for (qsizetype k = 0; k + 1 < times.size(); ++k)
        EXPECT_GE(times[k].msecsTo(times[k + 1]), 1500 - 2) << "retries keep the interval";
    EXPECT_EQ(m_log.count(U(u"API Status = ServerError:サーバエラー")), 2);
    EXPECT_TRUE(m_log.contains(QStringLiteral("Retry Count(1)")));
    EXPECT_TRUE(m_log.contains(QStringLiteral("Retry Count(2)")));
    EXPECT_FALSE(m_log.contains(QStringLiteral("Retry Count(3)")));

    // Without clearing both records, the three requests and the retry lines of the first search
    // would spoil the checks that NotFound is asked once and never retried.
    sim().ClearRequests();
    m_log.clear();
    items = m_client.RakutenItemCodeSearch(QStringLiteral("z:99999999:99999999"));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("NotFound"));
    EXPECT_EQ(sim().RequestsFor(kRakutenPath).size(), 1);
    EXPECT_FALSE(m_log.filter(QStringLiteral("Retry")).size());
    // The search before this one found an item, so this also checks that its count is not left
    // standing.
    EXPECT_EQ(m_client.LastRakutenPaging().Count, 0);
}

TEST_F(WebApiSim, RakutenNewerAnswerForms) {
    Scenario(QStringLiteral(R"({"items": {"%1": {"price": 2000, "endsInSeconds": 600},
                                          "b:10000123:10000999": {"apiError": "wrong_parameter"}},
                                "rakutenApiRecordCount": true, "rakutenApiErrorForm": "newer"})")
                 .arg(kRakutenKey)
                 .toUtf8());
    QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(m_client.LastRakutenPaging().Count, 1) << "recordCount is the count";

    sim().ClearRequests();
    // The newer error form must yield both the code and the message, and a wrong parameter is not
    // retried: one request in all.
    items = m_client.RakutenItemCodeSearch(QStringLiteral("b:10000123:10000999"));
    EXPECT_TRUE(items.isEmpty());
    EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("wrong_parameter"));
    EXPECT_EQ(m_client.LastRakutenStatus().Message, U(u"エラー"));
    EXPECT_EQ(sim().RequestsFor(kRakutenPath).size(), 1);
}

TEST_F(WebApiSim, RakutenWithoutAnAnswerGivesUpAtOnce) {
    // A proxy that nobody answers on.
    m_fetcher.SetProxySetting(QStringLiteral("127.0.0.1:9"));
    const QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
    EXPECT_TRUE(items.isEmpty());
    // No server sent this status: the client sets it itself when nothing comes back. The lamp must
    // still go off on this path.
    EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("NoResponse"));
    EXPECT_TRUE(m_log.filter(QStringLiteral("Retry")).isEmpty());
    EXPECT_EQ(m_lamp, (QList<bool>{true, false}));
}

TEST_F(WebApiSim, AnswersPastTheServiceLimitFailWithoutRetries) {
    struct Case {
        const char* what;
        qint64 titleBytes;
        bool readable;
    };
    // The title is written once into each answer, so it sets the answer's size.
    const Case cases[] = {
        {"a long answer under the limit", kServiceByteLimit / 2, true},
        {"an answer past the limit", kServiceByteLimit + 4096, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim().ClearRequests();
        m_log.clear();
        // An ASCII letter takes one byte in UTF-8, so the number of characters equals the number
        // of bytes wanted.
        const QString title(int(c.titleBytes), u't');
        Scenario(QStringLiteral(R"({"items": {"%1": {"title": "%3"}, "%2": {"title": "%3"}}})")
                     .arg(kYahooKey, kRakutenKey, title)
                     .toUtf8());
        for (int version : {1, 2}) {
            const FetchedItem item = m_client.FetchYahooItem(version, kYahooKey);
            EXPECT_EQ(item.Title.size(), c.readable ? title.size() : 0) << version;
            EXPECT_EQ(item.AuctionId, c.readable ? kYahooKey : QString()) << version;
            // An answer that is too large leaves the result code empty, just like a success. What
            // sets it apart is the empty record and the log line, one for each version.
            EXPECT_EQ(item.ResultCode, QString()) << version;
        }
        EXPECT_EQ(m_log.filter(QStringLiteral("x YahooAPI answer too large")).size(),
                  c.readable ? 0 : 2);

        const QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
        // The same single request is expected in both cases; asking again would only bring the
        // same oversized answer.
        EXPECT_EQ(sim().RequestsFor(kRakutenPath).size(), 1) << "never asked again";
        if (c.readable) {
            ASSERT_EQ(items.size(), 1);
            EXPECT_EQ(items.front().ItemName.size(), title.size());
            EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("Success"));
        } else {
            EXPECT_TRUE(items.isEmpty());
            EXPECT_EQ(m_client.LastRakutenStatus().Status, QStringLiteral("AnswerTooLarge"));
            EXPECT_TRUE(m_log.contains(QStringLiteral("API Status = AnswerTooLarge:")));
        }
    }
}

TEST_F(WebApiSim, AffiliateLinksWithAMobileAddressLeadToTheItem) {
    Scenario(QStringLiteral(R"({"items": {"%1": {"price": 2000, "endsInSeconds": 600}},
                                "rakutenAffiliateMobile": true})")
                 .arg(kRakutenKey)
                 .toUtf8());
    const QList<RakutenApiItem> items = m_client.RakutenItemCodeSearch(kRakutenKey);
    ASSERT_EQ(items.size(), 1);
    const QString link = items.first().AffiliateUrl;
    EXPECT_TRUE(link.contains(QLatin1String("&m="))) << link.toStdString();
    // The link carries a mobile address as well, yet both unwrapping and recognition must arrive
    // at the ordinary item.
    EXPECT_EQ(UnwrapAffiliateLink(link, m_hosts), items.first().ItemUrl);
    EXPECT_EQ(RecogniseAuction(link, m_hosts).AuctionKey, kRakutenKey);

    // The redirect of the link itself ends on the item page, not the mobile one.
    sim().ClearRequests();
    EXPECT_FALSE(m_fetcher.Download(link, QString(), false, 20).isEmpty());
    // The record was cleared after the search, so this one request for the item page can only come
    // from following the link.
    EXPECT_EQ(sim().RequestsFor(QStringLiteral("/item/10000123/a/10000456/")).size(), 1);
}

TEST_F(WebApiSim, CallsAreSpacedPerSite) {
    Scenario(QStringLiteral(R"({"items": {"%1": {"price": 2000, "endsInSeconds": 600},
                                          "%2": {"price": 500, "endsInSeconds": 600}}})")
                 .arg(kRakutenKey, kYahooKey)
                 .toUtf8());
    // Two Rakuten calls in a row, so the second has to wait. The Yahoo! call after them is judged
    // by the number of recorded waits, which must not grow.
    m_client.RakutenItemCodeSearch(kRakutenKey);
    m_client.RakutenItemCodeSearch(kRakutenKey);
    // Yahoo! right after Rakuten: no wait at all.
    const qsizetype sleepsBefore = m_sleeps.size();
    m_client.FetchYahooItem(2, kYahooKey);
    EXPECT_EQ(m_sleeps.size(), sleepsBefore) << "a Yahoo! call is not held back by Rakuten's";
    // The other version of the service, straight after version 2. They have different paths but
    // share one interval, so this call must wait.
    m_client.FetchYahooItem(1, kYahooKey);

    const QList<QDateTime> rakuten = Times(kRakutenPath);
    ASSERT_EQ(rakuten.size(), 2);
    EXPECT_GE(rakuten[0].msecsTo(rakuten[1]), 1500 - 2);
    const QList<QDateTime> v2 = Times(QStringLiteral("/AuctionWebService/V2/auctionItem"));
    const QList<QDateTime> v1 = Times(QStringLiteral("/AuctionWebService/V1/AuctionItem"));
    ASSERT_EQ(v2.size(), 1);
    ASSERT_EQ(v1.size(), 1);
    // Version 2 was called first, hence the order of the subtraction. The interval for Yahoo! is
    // 1100 ms against 1500 ms for Rakuten, with the same 2 ms of slack.
    EXPECT_GE(v2[0].msecsTo(v1[0]), 1100 - 2);
}

