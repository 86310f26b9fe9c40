// Page fetcher against the site simulator, the cookie jar, nkf conversion, the user agent and
// the browser-engine values.
#include "web/PageFetcher.h"

#include "../integration/SimSuite.h"
#include "TestEnv.h"
#include "app/BrowserEngineSetup.h"
#include "store/Registry.h"
#include "util/Codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTimer>
#include <gtest/gtest.h>

using namespace qv;
using qvtest::SimPeer;

namespace {

// Starting the simulator is left to the base suite; this fixture checks the outcome before each
// test and gives it an empty request log.
class PageFetcherSim : public qvtest::SimSuite<PageFetcherSim> {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use
        // a simulator that did not start.
        ASSERT_TRUE(s_started) << s_error.toStdString();
        // The simulator keeps its request log from one test to the next, and several tests below
        // count entries or expect none, so requests left by an earlier test would break them.
        s_sim->ClearRequests();
    }
};

} // namespace

TEST_F(PageFetcherSim, DownloadReturnsBodyAndSavesIt) {
    qvtest::TempDir dir;
    PageFetcher fetcher;
    const QString save = dir.file("page.htm");
    // The last argument is a time-out in seconds, whereas DownloadDirect takes its limit in
    // milliseconds. Mixing them up makes a wait a thousand times too long or too short.
    const QByteArray bytes =
        fetcher.Download(sim().Url("/_test/page?title=Hello"), save, false, 30);
    EXPECT_TRUE(bytes.contains("<title>Hello</title>"));
    EXPECT_EQ(qvtest::ReadAll(save), bytes);
    EXPECT_FALSE(fetcher.IsBusy());
}

TEST_F(PageFetcherSim, FailuresGiveEmptyResultAndWriteNoFile) {
    qvtest::TempDir dir;
    PageFetcher fetcher;
    const QString closedPort = QStringLiteral("http://127.0.0.1:1/_test/page");
    // One row for each way to fail: an answer without a body, two error statuses, a refused
    // connection, an empty address, a scheme other than HTTP and text that is no address.
    const QString cases[] = {
        sim().Url("/_test/empty"),
        sim().Url("/_test/status?code=404"),
        sim().Url("/_test/status?code=500"),
        closedPort,
        QString(),
        QStringLiteral("ftp://127.0.0.1/x"),
        QStringLiteral("not an address"),
    };
    int n = 0;
    for (const QString& url : cases) {
        // Each address gets its own file name, so a file written by mistake is reported against
        // the address that caused it.
        const QString save = dir.file(QStringLiteral("f%1.htm").arg(n++));
        // Both download calls use the same save path and the file checks come after the two of
        // them, so a file left by either call fails the test.
        EXPECT_TRUE(fetcher.Download(url, save, false, 10).isEmpty()) << url.toStdString();
        EXPECT_TRUE(fetcher.DownloadDirect(url, save, 10000).isEmpty()) << url.toStdString();
        EXPECT_FALSE(QFile::exists(save)) << url.toStdString();
        // Long names are shortened by SaveFileName, so the shortened path is checked as well as
        // the one passed in.
        EXPECT_FALSE(QFile::exists(SaveFileName(save))) << url.toStdString();
    }
    // A server error is a failure even though the server sent a page.
    EXPECT_FALSE(sim().RequestsFor("/_test/status").isEmpty());
}

TEST_F(PageFetcherSim, DownloadTimeoutGivesEmptyResult) {
    PageFetcher fetcher;
    qint64 elapsed = -1;
    // The page sends part of its body and then stalls, so the one-second time-out is what ends
    // this wait, and the part already received must not be returned.
    const QByteArray bytes =
        fetcher.DownloadTimed(sim().Url("/_test/hang"), QString(), false, 1, &elapsed);
    EXPECT_TRUE(bytes.isEmpty());
    // The elapsed time covers the whole wait up to the time-out.
    EXPECT_GE(elapsed, 1000);
    EXPECT_FALSE(fetcher.IsBusy());
    // The fetcher is usable again afterwards.
    EXPECT_FALSE(
        fetcher.Download(sim().Url("/_test/page?title=again"), QString(), false, 30).isEmpty());
}

TEST_F(PageFetcherSim, DownloadTimedMeasuresTheRequest) {
    PageFetcher fetcher;
    qint64 elapsed = -1;
    const QByteArray bytes =
        fetcher.DownloadTimed(sim().Url("/_test/delay?ms=300"), QString(), false, 30, &elapsed);
    EXPECT_FALSE(bytes.isEmpty());
    // The simulator holds its answer back for 300 ms, which makes that a lower bound. No upper
    // bound is checked, because a loaded machine may take longer.
    EXPECT_GE(elapsed, 300);
    // Resetting to -1 shows that the failed request also writes the elapsed time; otherwise the
    // value from the first request would satisfy the check below.
    elapsed = -1;
    EXPECT_TRUE(
        fetcher.DownloadTimed(sim().Url("/_test/status?code=404"), QString(), false, 30, &elapsed)
            .isEmpty());
    EXPECT_GE(elapsed, 0);
}

TEST_F(PageFetcherSim, NestedDownloadWhileBusyIsRefusedWithoutARequest) {
    PageFetcher fetcher;
    // The starting text tells two outcomes apart: a refused call replaces it with an empty array,
    // while a timer that never fired would leave it in place.
    QByteArray nested = "untouched";
    bool wasBusy = false;
    // The timer fires inside the outer download's wait, as a window timer would.
    QTimer::singleShot(50, [&] {
        wasBusy = fetcher.IsBusy();
        nested = fetcher.Download(sim().Url("/_test/page?title=nested"), QString(), false, 30);
    });
    // The 500 ms delay keeps this download waiting well past the 50 ms timer. The lambda holds
    // references to locals, which stay valid because they outlive this blocking call.
    const QByteArray outer =
        fetcher.Download(sim().Url("/_test/delay?ms=500"), QString(), false, 30);
    EXPECT_FALSE(outer.isEmpty());
    EXPECT_TRUE(wasBusy);
    EXPECT_TRUE(nested.isEmpty());
    // The outer download uses a different path, so an entry for this one could come only from the
    // nested call. An empty log shows the refusal happens before anything is sent.
    EXPECT_TRUE(sim().RequestsFor("/_test/page").isEmpty());
}

TEST_F(PageFetcherSim, DownloadDirectSendsUserAgentAndBypassesCaches) {
    PageFetcher fetcher;
    const QString ua = UserAgentString(9, QStringLiteral("6.1"));
    fetcher.SetUserAgent(ua);
    EXPECT_FALSE(
        fetcher.DownloadDirect(sim().Url("/_test/page?title=d"), QString(), 20000).isEmpty());
    const auto requests = sim().RequestsFor("/_test/page");
    // This has to be an assertion that stops the test, since the checks below index the first
    // entry.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(SimPeer::Header(requests[0], "user-agent"), ua);
    EXPECT_EQ(SimPeer::Header(requests[0], "cache-control"), "no-cache");
    EXPECT_EQ(SimPeer::Header(requests[0], "pragma"), "no-cache");
}

TEST_F(PageFetcherSim, DownloadDirectTimeLimit) {
    qvtest::TempDir dir;
    PageFetcher fetcher;
    struct Case {
        const char* path;
        int limitMs;
        bool expectBytes;
    };
    // The limits are far from the simulator's timings, for example 200 ms against an answer after
    // 700 ms, so that a slow machine does not change the outcome.
    const Case cases[] = {
        {"/_test/big?kb=300", 20000, true},
        // Answered after the limit.
        {"/_test/delay?ms=700", 200, false},
        // Part of the body arrives, then nothing more: the bytes received do not count.
        {"/_test/hang", 400, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString save = dir.file(QStringLiteral("direct%1.htm").arg(n++));
        const QByteArray bytes = fetcher.DownloadDirect(sim().Url(c.path), save, c.limitMs);
        EXPECT_EQ(!bytes.isEmpty(), c.expectBytes) << c.path;
        // The file must exist exactly when bytes were returned, so a partial body may not be left
        // on disk either.
        EXPECT_EQ(QFile::exists(save), c.expectBytes) << c.path;
        EXPECT_FALSE(fetcher.IsBusy());
    }
    // The bound is 300,000 bytes, which holds whether the simulator counts a kilobyte as 1000 or
    // 1024 bytes.
    EXPECT_GE(fetcher.DownloadDirect(sim().Url("/_test/big?kb=300"), QString(), 20000).size(),
              300 * 1000);
}

TEST_F(PageFetcherSim, AnswersPastTheSizeLimitFailWhateverTheirFraming) {
    qvtest::TempDir dir;
    PageFetcher fetcher;
    struct Case {
        const char* name;
        qint64 limit; // 0: the page limit by default
        qint64 bytes;
        const char* framing;
        qint64 stated; // for "lie"
        bool expectBytes;
    };
    const qint64 page = kPageByteLimit;
    const qint64 service = kServiceByteLimit;
    // The limit is inclusive: a body of exactly the limit passes and one byte more fails. The rows
    // without a usable length, or with a false one such as 1000 stated for a larger body, require
    // the received bytes to be counted rather than the header believed.
    const Case cases[] = {
        {"just under the page limit", 0, page - 1, "length", 0, true},
        {"at the page limit", 0, page, "length", 0, true},
        {"just over the page limit", 0, page + 1, "length", 0, false},
        {"no Content-Length, under", 0, page - 1, "close", 0, true},
        {"no Content-Length, over", 0, page + 1, "close", 0, false},
        {"chunked, over", 0, page + 1, "chunked", 0, false},
        {"Content-Length says 1000, chunked body over", 0, page + 1, "lie", 1000, false},
        {"just under the service limit", service, service - 1, "length", 0, true},
        {"just over the service limit", service, service + 1, "length", 0, false},
        {"service limit, no Content-Length, over", service, service + 1, "close", 0, false},
        {"service limit, lying Content-Length", service, service + 1, "lie", 10, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // DownloadTimed is given its limit explicitly in each row, so the 0 that stands for the
        // default has to be turned into the real number first.
        const qint64 limit = c.limit > 0 ? c.limit : page;
        QString path = QStringLiteral("/_test/sized?bytes=%1&framing=%2")
                           .arg(c.bytes)
                           .arg(QString::fromLatin1(c.framing));
        if (c.stated > 0) path += QStringLiteral("&stated=%1").arg(c.stated);
        // Each row runs through the three entry points in turn: 0 is Download, 1 is DownloadDirect
        // and 2 is DownloadTimed. The number is printed with a failure to show which one broke.
        for (int call = 0; call < 3; ++call) {
            // The counter runs on across rows and calls, giving 11 rows times 3 calls, sized0 to
            // sized32. A file from an accepted answer therefore cannot be mistaken for one from a
            // refused answer.
            const QString save = dir.file(QStringLiteral("sized%1.htm").arg(n++));
            qint64 elapsed = -1;
            QByteArray bytes;
            if (call == 0) {
                // Rows with limit 0 leave the argument out, so that the default parameter itself
                // is tested and not just an equal value passed by hand.
                bytes = c.limit > 0 ? fetcher.Download(sim().Url(path), save, false, 30, limit)
                                    : fetcher.Download(sim().Url(path), save, false, 30);
            } else if (call == 1) {
                bytes = c.limit > 0
                            ? fetcher.DownloadDirect(sim().Url(path), save, 20000, limit)
                            : fetcher.DownloadDirect(sim().Url(path), save, 20000);
            } else {
                bytes = fetcher.DownloadTimed(sim().Url(path), save, false, 30, &elapsed, limit);
                EXPECT_GE(elapsed, 0);
            }
            // Size is the sole reason for failure in this table, so the mark must be the exact
            // opposite of success. It must also be cleared by a good answer that follows a refused
            // one.
            EXPECT_EQ(fetcher.LastOverLimit(), !c.expectBytes) << call;
            EXPECT_FALSE(fetcher.IsBusy());
            if (c.expectBytes) {
                EXPECT_EQ(bytes.size(), c.bytes) << call;
                EXPECT_TRUE(QFile::exists(save)) << call;
            } else {
                // Failed like any other broken answer: nothing returned, nothing written.
                EXPECT_TRUE(bytes.isEmpty()) << call;
                EXPECT_FALSE(QFile::exists(save)) << call;
            }
        }
    }
    // A refused answer leaves the fetcher as it was: the next fetch works and clears the mark.
    EXPECT_FALSE(
        fetcher.Download(sim().Url("/_test/page?title=after"), QString(), false, 30).isEmpty());
    EXPECT_FALSE(fetcher.LastOverLimit());
}

TEST_F(PageFetcherSim, ProxySettingIsHonoured) {
    PageFetcher fetcher;
    // A host name only the simulator knows: reachable through the proxy only.
    const QString url = QStringLiteral("http://shop.quorvin-sim.test/_test/page?title=viaproxy");
    // One setting has to reach both Download and DownloadDirect, which is why each of them is
    // tried with the same address.
    fetcher.SetProxySetting(sim().ProxySetting());
    EXPECT_TRUE(fetcher.Download(url, QString(), false, 30).contains("viaproxy"));
    EXPECT_TRUE(fetcher.DownloadDirect(url, QString(), 20000).contains("viaproxy"));
    const auto requests = sim().RequestsFor("/_test/page");
    // One request per call is expected; the log is then checked for having come through the proxy
    // with the original host name kept.
    ASSERT_EQ(requests.size(), 2);
    for (const QJsonObject& r : requests) {
        EXPECT_TRUE(r.value("proxied").toBool());
        EXPECT_EQ(r.value("host").toString(), "shop.quorvin-sim.test");
    }
    // A disabled proxy ("*" in front) means a direct connection, which cannot find the host.
    fetcher.SetProxySetting("*" + sim().ProxySetting());
    // NoProxy demands a direct connection, whereas Qt's DefaultProxy type would fall back to a
    // proxy set for the whole application.
    EXPECT_EQ(fetcher.Proxy().type(), QNetworkProxy::NoProxy);
    EXPECT_TRUE(fetcher.Download(url, QString(), false, 10).isEmpty());
}

TEST_F(PageFetcherSim, CookiesAreKeptSentAndAnnounced) {
    // The jar is declared before the fetcher, so it is destroyed after it and the pointer held by
    // the fetcher stays valid.
    SharedCookieJar jar;
    PageFetcher fetcher(&jar);
    QList<QNetworkCookie> announced;
    // A lambda connected without a context object runs directly inside the emit, so the list is
    // already filled when Download returns.
    QObject::connect(&jar, &SharedCookieJar::CookieFromFetch,
                     [&](const QNetworkCookie& c, const QUrl&) { announced << c; });
    ASSERT_FALSE(
        fetcher
            .Download(sim().Url("/_test/setcookie?name=SESSION&value=abc123"), QString(), false, 30)
            .isEmpty());
    ASSERT_EQ(announced.size(), 1);
    EXPECT_EQ(announced[0].name(), "SESSION");

    // A cookie that came from the browser is sent but not announced back.
    QNetworkCookie fromBrowser("LOGIN", "yes");
    // A cookie is sent only where its domain and path match the request, so both are set to fit
    // the simulator's address.
    fromBrowser.setDomain("127.0.0.1");
    fromBrowser.setPath("/");
    jar.InsertFromBrowser(fromBrowser);
    const QByteArray page = fetcher.Download(sim().Url("/_test/cookies"), QString(), false, 30);
    EXPECT_TRUE(page.contains("SESSION=abc123")) << page.constData();
    EXPECT_TRUE(page.contains("LOGIN=yes")) << page.constData();
    // The count is still 1 after the browser's cookie was inserted and sent. Announcing it would
    // hand the browser its own cookie back.
    EXPECT_EQ(announced.size(), 1);

    // A second fetcher with the same jar sends the same cookies.
    {
        // The inner block destroys this fetcher before the jar is counted, which shows that the
        // jar and its two cookies, SESSION and LOGIN, do not depend on it.
        PageFetcher other(&jar);
        EXPECT_TRUE(other.Download(sim().Url("/_test/cookies"), QString(), false, 30)
                        .contains("SESSION=abc123"));
    }
    // The jar outlives the fetchers that used it.
    EXPECT_EQ(jar.AllCookies().size(), 2);

    // Removal is tested through what the next request sends, so the cookie has to be gone from the
    // jar the fetcher reads and not merely from a copy.
    jar.RemoveFromBrowser(fromBrowser);
    EXPECT_FALSE(
        fetcher.Download(sim().Url("/_test/cookies"), QString(), false, 30).contains("LOGIN=yes"));
}

TEST_F(PageFetcherSim, BytesToTextGivesTheSameTextForEveryEncoding) {
    PageFetcher fetcher;
    QStringList texts;
    // The order matters below: index 0, Shift_JIS, is the reference, 1 and 2 are compared with it
    // in full, and 3, ISO-2022-JP, is compared without the half-width run.
    for (const char* enc : {"sjis", "eucjp", "utf8", "iso2022jp"}) {
        const QByteArray bytes = fetcher.Download(
            sim().Url(QStringLiteral("/_test/charset?enc=") + enc), QString(), false, 30);
        ASSERT_FALSE(bytes.isEmpty()) << enc;
        // The part after the head: the head differs by the charset it declares.
        const QString text = BytesToText(bytes);
        texts << text.mid(text.indexOf(QStringLiteral("<title>")));
    }
    EXPECT_TRUE(texts[0].contains(QStringLiteral("日本語の試験ページ"))) << texts[0].toStdString();
    EXPECT_TRUE(texts[0].contains(QStringLiteral("漢字とひらがなとカタカナ")));
    EXPECT_TRUE(texts[0].contains(QStringLiteral("①")));
    // nkf turns half-width kana into full-width ones.
    EXPECT_TRUE(texts[0].contains(QStringLiteral("ハンカクカタカナ")));
    // The loop stops before index 3, which needs the special comparison below. Converting to
    // std::string makes a mismatch print as readable text.
    for (int i = 1; i < 3; ++i)
        EXPECT_EQ(texts[i].toStdString(), texts[0].toStdString()) << i;
    // Strict ISO-2022-JP has no half-width kana: the simulator's page leaves that run out, so
    // it is compared without it.
    const auto withoutKanaRun = [](QString t) {
        // The marker is 5 characters long, so adding 5 lands just behind it. If it is missing,
        // indexOf gives -1 and the sum is 4, which the test for at least 5 below rejects, leaving
        // the text unchanged.
        const int from = t.indexOf(QStringLiteral("カタカナ、")) + 5;
        const int to = t.indexOf(QStringLiteral("、丸数字"));
        return from >= 5 && to > from ? t.remove(from, to - from) : t;
    };
    EXPECT_EQ(withoutKanaRun(texts[3]).toStdString(), withoutKanaRun(texts[0]).toStdString());
}

TEST(BytesToText, EdgeCases) {
    EXPECT_EQ(BytesToText(QByteArray()), QString());
    // Plain ASCII passes through; the text ends at the first zero byte.
    EXPECT_EQ(BytesToText("abc"), "abc");
    // The length of 7 is given explicitly because building the array from the literal alone would
    // stop at the zero byte and never test the cut.
    EXPECT_EQ(BytesToText(QByteArray("abc\0def", 7)), "abc");
    EXPECT_EQ(BytesToText(ToEucJp(QStringLiteral("落札価格"))), QStringLiteral("落札価格"));
}

namespace {

// What "nkf -s" and a Shift_JIS read of its output give: the reading the program's own
// conversion must match. Null when nkf cannot be run.
QString NkfText(const QByteArray& bytes) {
    QProcess nkf;
    nkf.start(QStringLiteral("nkf"), {QStringLiteral("-s")});
    // A null string means that nkf did not run, which the caller checks for once before it
    // compares anything.
    if (!nkf.waitForStarted(10000)) return QString();
    nkf.write(bytes);
    // nkf reads its input to the end, so without closing the channel it would keep waiting and
    // waitForFinished would run into its time-out.
    nkf.closeWriteChannel();
    if (!nkf.waitForFinished(30000) || nkf.exitStatus() != QProcess::NormalExit) return QString();
    QByteArray out = nkf.readAllStandardOutput();
    const qsizetype zero = out.indexOf('\0');
    // BytesToText ends its text at the first zero byte, so nkf's output is cut in the same place
    // to make the two comparable.
    if (zero >= 0) out.truncate(zero);
    // Empty output becomes an empty but non-null string, because null is reserved for a failed
    // run.
    return out.isEmpty() ? QStringLiteral("") : FromShiftJis(out);
}

QByteArray Encoded(const QString& text, const char* encoding) {
    QStringEncoder enc(encoding);
    // encode gives a proxy object that refers to the encoder. The declared return type turns it
    // into bytes here, while the encoder still exists; returning auto would leave a dangling
    // reference.
    return enc.encode(text);
}

// The first place two texts differ, for the failure message.
std::string Difference(const QString& a, const QString& b) {
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    // The excerpt starts up to 10 characters before the difference and shows at most 30. A
    // difference at 25 starts it at 15, and one at 4 starts it at 0 because of the lower bound.
    return "at " + std::to_string(i) + ": \"" + a.mid(std::max<qsizetype>(0, i - 10), 30).toStdString() +
           "\" / nkf \"" + b.mid(std::max<qsizetype>(0, i - 10), 30).toStdString() + "\"";
}

} // namespace

TEST_F(PageFetcherSim, BytesToTextReadsPagesAndFilesAsNkfDoes) {
    // The check must use isNull: QString treats null and empty as equal, so without nkf an input
    // that converts to nothing would seem to match.
    ASSERT_FALSE(NkfText("x").isNull()) << "nkf is not installed";
    struct Input {
        QString what;
        QByteArray bytes;
    };
    std::vector<Input> inputs;

    // The simulator's pages in each encoding.
    sim().Post(QStringLiteral("/_sim/reset"));
    // The titles mix half-width kana, full-width letters and digits, a wave dash and a circled
    // number, so the auction pages fetched below contain characters that the conversion has to
    // change or that encodings treat differently.
    sim().Post(QStringLiteral("/_sim/scenario"),
               QStringLiteral(R"({"items": {"x123456789": {"title": "ﾆｺﾝ Ｄ５０ 〜 美品①"},
                   "a:10000123:10000456": {"title": "ﾊﾟﾅｿﾆｯｸ ｳﾞｨﾝﾃｰｼﾞ"}}})")
                   .toUtf8());
    PageFetcher fetcher;
    // With the proxy set, the simulator answers for the auction host names in the list below.
    fetcher.SetProxySetting(sim().ProxySetting());
    // The three search addresses carry the same word, ニコン, in UTF-8, EUC-JP and Shift_JIS, each
    // matching its ei parameter. In the Shift_JIS form the second bytes of two characters are the
    // plain letters j and R.
    const QString pages[] = {
        sim().Url("/_test/charset?enc=sjis"),
        sim().Url("/_test/charset?enc=eucjp"),
        sim().Url("/_test/charset?enc=utf8"),
        sim().Url("/_test/charset?enc=iso2022jp"),
        sim().Url("/_test/big?kb=64"),
        sim().Url("/_test/page?title=ﾃｽﾄ"),
        QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/x123456789"),
        QStringLiteral("http://auction.rakuten.co.jp/item/10000123/a/10000456/"),
        QStringLiteral("http://auctions.search.yahoo.co.jp/search?p=%E3%83%8B%E3%82%B3%E3%83%B3"
                       "&ei=UTF-8"),
        QStringLiteral("http://auctions.search.yahoo.co.jp/search?p=%A5%CB%A5%B3%A5%F3&ei=EUC-JP"),
        QStringLiteral("http://auctions.search.yahoo.co.jp/search?p=%83j%83R%83%93&ei=Shift_JIS"),
    };
    for (const QString& url : pages) {
        const QByteArray bytes = fetcher.Download(url, QString(), false, 30);
        EXPECT_FALSE(bytes.isEmpty()) << url.toStdString();
        inputs.push_back({url, bytes});
    }

    // The test fixtures (Shift_JIS files), each also in the other encodings.
    const QStringList fixtures =
        QDir(QStringLiteral(QUORVIN_FIXTURES)).entryList({QStringLiteral("*.csv")}, QDir::Files);
    // A wrong fixture directory gives an empty list, and the loop below would then pass without
    // testing anything.
    EXPECT_FALSE(fixtures.isEmpty());
    for (const QString& name : fixtures) {
        const QByteArray sjis = qvtest::ReadAll(QStringLiteral(QUORVIN_FIXTURES "/") + name);
        // The decoded text is the common source for the other encodings, so the variants of one
        // fixture differ in their bytes and not in what they say.
        const QString text = FromShiftJis(sjis);
        inputs.push_back({name + " Shift_JIS", sjis});
        inputs.push_back({name + " EUC-JP", ToEucJp(text)});
        inputs.push_back({name + " UTF-8", text.toUtf8()});
        inputs.push_back({name + " UTF-8 with BOM", "\xEF\xBB\xBF" + text.toUtf8()});
        inputs.push_back({name + " ISO-2022-JP", Encoded(text, "ISO-2022-JP")});
    }

    // The conversions nkf makes on the way.
    const QString kana = QStringLiteral("ﾊﾝｶｸ ｶﾞｷﾞｸﾞ ﾊﾟﾋﾟ ｳﾞ ﾜﾞ ｯｰ｡｢｣､･ ﾞﾟ");
    // These are characters that conversion tables map differently, such as the wave dash and the
    // full-width tilde, or that the older Japanese encodings lack, such as the emoji.
    const QString forms = QStringLiteral("〜～−‖¢£¬—¥‾¦\u00a0| é 😀 \ufeff ①㈱");
    for (const QString& t : {kana, forms}) {
        inputs.push_back({t + " UTF-8", t.toUtf8()});
        // Some of these characters have no Shift_JIS or EUC-JP code. That does not spoil the
        // comparison, because both readers are given the same bytes, whatever the encoder
        // produced.
        inputs.push_back({t + " Shift_JIS", ToShiftJis(t)});
        inputs.push_back({t + " EUC-JP", ToEucJp(t)});
    }
    // Hand-made bytes for MIME words, damaged input and ambiguous guesses. For example, 0xB0 0xA1
    // is one kanji in EUC-JP but two half-width characters in Shift_JIS. The sample with a zero
    // byte needs its length of 7, two 3-byte characters and the zero, to keep its second half.
    const std::pair<const char*, QByteArray> raw[] = {
        {"MIME words", "a =?UTF-8?B?44GC?= b =?Shift_JIS?B?gqA=?= c =?ISO-2022-JP?Q?=1B$B$\"=1B(B?="
                       " d =?EUC-JP?B?pKI=?= =?ISO-2022-JP?B?GyRCJEgkbCQ/GyhC?=\n"},
        {"MIME word in a page", "<p>=?ISO-2022-JP?B?GyRCJEgkbCQ/GyhC?=</p>"},
        {"adjacent MIME words", "=?UTF-8?B?44GC?= =?UTF-8?B?44GE?="},
        {"not a MIME word", "=?UTF-8?X?abc?= =? ?= =?UTF-8?B?"},
        {"UTF-8 with a zero", QByteArray("\xe3\x81\x82\0\xe3\x81\x84", 7)},
        {"Shift_JIS with bad bytes", "\x82\xa0\xff\xfe"},
        {"EUC-JP with a cut pair", "\xa4\xa2\x82"},
        {"both EUC-JP and Shift_JIS", "x\xe4\xba\xe4\xbay"},
        {"EUC-JP or half-width kana", "x\xb0\xa1y"},
        {"Latin letters in UTF-8", "caf\xc3\xa9"},
        {"UTF-16 with its mark", "\xff\xfe\x42\x30\x44\x30"},
        {"ASCII", "plain <b>text</b>\r\n"},
    };
    for (const auto& [what, bytes] : raw) inputs.push_back({QString::fromUtf8(what), bytes});

    for (const Input& in : inputs) {
        const QString expected = NkfText(in.bytes);
        const QString got = BytesToText(in.bytes);
        // GoogleTest evaluates the streamed message on failure alone, so Difference costs nothing
        // for inputs that match. A mismatch does not end the loop, and one run reports each
        // differing input.
        EXPECT_EQ(got, expected) << in.what.toStdString() << " " << Difference(got, expected);
    }
}

TEST(SaveFileName, CutsPathAndBaseNameTo128Characters) {
    const QString longBase = QString(200, QLatin1Char('x'));
    const QString dir = QStringLiteral("/tmp/d");
    struct Case {
        QString in;
        QString out;
    };
    // The 128 characters cover the path without its last extension. The directory and slash take
    // 7, so 121 letters just fit, while 122 make 129 and lose one. Only the part after the last
    // dot counts as the extension, and the hiragana row shows that characters are counted, not
    // bytes.
    const Case cases[] = {
        {dir + "/page.htm", dir + "/page.htm"},
        {dir + "/" + longBase + ".htm", (dir + "/" + longBase).left(128) + ".htm"},
        {dir + "/" + QString(121, 'a') + ".jpeg", dir + "/" + QString(121, 'a') + ".jpeg"},
        {dir + "/" + QString(122, 'a') + ".jpeg", dir + "/" + QString(121, 'a') + ".jpeg"},
        {dir + "/a.tar.gz", dir + "/a.tar.gz"},
        {dir + "/" + QString(200, 'b'), (dir + "/" + QString(200, 'b')).left(128)},
        {dir + "/" + QString(130, QChar(0x3042)) + ".txt",
         (dir + "/" + QString(130, QChar(0x3042))).left(128) + ".txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SaveFileName(c.in), c.out) << c.in.toStdString();
        // The upper bound is the 128 characters plus the dot and the extension, so a path ending
        // in .jpeg may reach 133.
        EXPECT_LE(SaveFileName(c.in).size(), 128 + 1 + QFileInfo(c.in).suffix().size());
    }
}

TEST(ProxyFromSetting, Table) {
    struct Case {
        const char* value;
        QNetworkProxy::ProxyType type;
        const char* host;
        quint16 port;
    };
    // A leading asterisk or a missing host gives no proxy. Surrounding blanks, the scheme and a
    // trailing slash are dropped, and a port that is missing or not a number becomes 80.
    const Case cases[] = {
        {"", QNetworkProxy::NoProxy, "", 0},
        {"*:", QNetworkProxy::NoProxy, "", 0},
        {"*proxy.example:8080", QNetworkProxy::NoProxy, "", 0},
        {"proxy.example:8080", QNetworkProxy::HttpProxy, "proxy.example", 8080},
        {" proxy.example:3128 ", QNetworkProxy::HttpProxy, "proxy.example", 3128},
        {"http://proxy.example:8080/", QNetworkProxy::HttpProxy, "proxy.example", 8080},
        {"proxy.example", QNetworkProxy::HttpProxy, "proxy.example", 80},
        {"proxy.example:notaport", QNetworkProxy::HttpProxy, "proxy.example", 80},
        {":8080", QNetworkProxy::NoProxy, "", 0},
    };
    for (const Case& c : cases) {
        const QNetworkProxy p = ProxyFromSetting(c.value);
        EXPECT_EQ(p.type(), c.type) << c.value;
        // Host and port are compared for HTTP proxies alone; in the other rows the empty host and
        // 0 are mere fillers.
        if (c.type == QNetworkProxy::HttpProxy) {
            EXPECT_EQ(p.hostName(), c.host) << c.value;
            EXPECT_EQ(p.port(), c.port) << c.value;
        }
    }
}

TEST(IeMajorVersion, PartBeforeTheFirstDot) {
    // Text without a leading number falls back to 6, and a string without a dot is read whole.
    // 9.11.9600 gives 9, since nothing after the first dot is looked at.
    const std::pair<const char*, int> cases[] = {
        {"11.0.9600.18059", 11},
        {"9.11.9600", 9},
        {"108.0.5359.220", 108},
        {"", 6},
        {"abc.1", 6},
        {"7", 7},
    };
    for (const auto& [text, major] : cases)
        EXPECT_EQ(IeMajorVersion(text), major) << text;
}

TEST(UserAgentString, TemplatesAndPostPlatformValues) {
    // Versions 9 and 10 have templates of their own with a Trident part, while 11 and 108 get the
    // same text as 8.
    const std::pair<int, const char*> cases[] = {
        {6, "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 6.1)"},
        {7, "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 6.1)"},
        {8, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)"},
        {9, "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0)"},
        {10, "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.1; Trident/6.0)"},
        {11, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)"},
        {108, "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)"},
    };
    qvtest::TempDir dir;
    Registry empty(dir.file("empty.json"));
    for (const auto& [major, ua] : cases) {
        EXPECT_EQ(UserAgentString(major, "6.1"), ua);
        // A registry with nothing stored must add nothing, not even a stray separator before the
        // closing bracket.
        EXPECT_EQ(UserAgentString(major, "6.1", PostPlatformNames(empty)), ua);
    }

    Registry reg(dir.file("reg.json"));
    const QString k1 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\User "
                       "Agent\\Post Platform";
    const QString k2 = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\5.0\\User "
                       "Agent\\Post Platform";
    // The value's name, SLCC2, is what ends up in the user agent; its data, IE, does not appear.
    ASSERT_TRUE(reg.WriteString(RegistryRoot::LocalMachine, k2, "SLCC2", "IE"));
    EXPECT_EQ(UserAgentString(9, "6.1", PostPlatformNames(reg)),
              "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; Trident/5.0; SLCC2)");
    ASSERT_TRUE(reg.WriteString(RegistryRoot::LocalMachine, k1, ".NET CLR 2.0", "IE"));
    ASSERT_TRUE(reg.WriteString(RegistryRoot::LocalMachine, k1, "Media Center PC 6.0", "IE"));
    // Names under the first key come before those under the 5.0 key, even though SLCC2 was stored
    // first, so the order follows the keys and not the time of writing.
    EXPECT_EQ(UserAgentString(8, "6.1", PostPlatformNames(reg)),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1; "
              ".NET CLR 2.0; Media Center PC 6.0; SLCC2)");
    // The same names under the current user do not count.
    Registry user(dir.file("user.json"));
    ASSERT_TRUE(user.WriteString(RegistryRoot::CurrentUser, k1, "X", ""));
    EXPECT_EQ(UserAgentString(8, "6.1", PostPlatformNames(user)),
              "Mozilla/4.0 (compatible; MSIE 8.0; Windows NT 6.1)");
}

TEST(ConfigureBrowserEngine, TargetsFollowModeAndEngineVersion) {
    struct Case {
        int ie;
        bool autoMode;
        int mode;
        quint32 emulation;
        quint32 document;
    };
    // A fixed mode is capped by the engine, so mode 12 on engine 11 gives 11000 and mode 9 on
    // engine 7 gives 7000. Automatic mode ignores the number and follows the engine. Engines 6 and
    // 108 end up at 8000, and the document value is ten times the emulation value in each row.
    const Case cases[] = {
        {11, false, 8, 8000, 80000}, {11, false, 12, 11000, 110000}, {8, false, 11, 8000, 80000},
        {6, false, 11, 8000, 80000}, {11, true, 5, 11000, 110000},   {9, true, 8, 9000, 90000},
        {7, false, 9, 7000, 70000},  {10, false, 7, 7000, 70000},    {108, true, 8, 8000, 80000},
    };
    for (const Case& c : cases) {
        BrowserEngineOptions o;
        o.browserModeAuto = o.documentModeAuto = c.autoMode;
        o.browserMode = o.documentMode = c.mode;
        const BrowserEngineValues v = BrowserEngineTargets(c.ie, o);
        EXPECT_EQ(v.browserEmulation, c.emulation) << c.ie << " " << c.mode;
        EXPECT_EQ(v.documentCompatibleMode, c.document) << c.ie << " " << c.mode;
    }
}

TEST(ConfigureBrowserEngine, ReadsAlwaysWritesOnlyWhenApplyAndDifferent) {
    qvtest::TempDir dir;
    Registry reg(dir.file("reg.json"));
    const QString base = "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\";
    // The document mode is left at its defaults, which give 110000 on engine 11 further down, so
    // the two modes are shown to be independent.
    BrowserEngineOptions o;
    o.browserModeAuto = false;
    o.browserMode = 9;
    o.maxConnections = 10;

    // Nothing stored, apply off: nothing is written, the values read are 0.
    BrowserEngineValues v = ConfigureBrowserEngine(reg, 11, o, false);
    EXPECT_EQ(v.browserEmulation, 0u);
    // The missing file shows that neither opening the registry nor reading from it creates
    // anything on disk.
    EXPECT_FALSE(QFile::exists(dir.file("reg.json")));

    v = ConfigureBrowserEngine(reg, 11, o, true);
    EXPECT_EQ(v.browserEmulation, 9000u);
    EXPECT_EQ(v.documentCompatibleMode, 110000u);
    EXPECT_EQ(v.maxConnectionsPerServer, 10u);
    EXPECT_EQ(v.maxConnectionsPer10Server, 10u);
    // Reading the registry directly proves that the value was stored and not merely returned.
    EXPECT_EQ(
        reg.ReadDword(RegistryRoot::CurrentUser, base + "FEATURE_BROWSER_EMULATION", "Quorvin.exe"),
        9000u);
    // The value name is spelled with different capitals from the check above, so this also
    // requires name lookup to ignore case.
    EXPECT_EQ(reg.ReadDword(RegistryRoot::CurrentUser, base + "FEATURE_MAXCONNECTIONSPER1_0SERVER",
                            "quorvin.EXE"),
              10u);

    // A changed option without apply reports the stored value, not the new target.
    o.browserMode = 7;
    v = ConfigureBrowserEngine(reg, 11, o, false);
    EXPECT_EQ(v.browserEmulation, 9000u);
    // With apply on, the stored 9000 differs from the new target 7000, so it is overwritten and
    // the returned value reflects the write.
    v = ConfigureBrowserEngine(reg, 11, o, true);
    EXPECT_EQ(v.browserEmulation, 7000u);
    EXPECT_EQ(
        reg.ReadDword(RegistryRoot::CurrentUser, base + "FEATURE_BROWSER_EMULATION", "Quorvin.exe"),
        7000u);
}

