// The simulator's HTTP server, control interface, proxy routing and generic test pages.
#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include "SimTestClient.h"
#include "SimTestPages.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

// Exercises the simulator from outside over real connections and, where timing matters, by calling
// its handler directly. Paths under /_sim/ change the scenario and report state and logged
// requests, paths under /_test/ serve generic pages, and absolute addresses are routed by host.
// Tests build their own fixture, so limits, scenario and log do not carry over. A typical check
// sends a request and then reads the newest log entry, which works because reading the log is not
// itself logged. That entry is an empty object when nothing has been logged.
QJsonObject LastRequest(SimClient& c) {
    const QJsonArray log = JsonOf(c.Get("/_sim/requests")).array();
    return log.isEmpty() ? QJsonObject() : log.last().toObject();
}

} // namespace

TEST(SimControl, ScenarioMergesResetsAndReportsState) {
    SimFixture f;
    // This becomes the state that a later reset returns to, so it has to be set before the changes
    // below are merged.
    f.server.Scenario().SetStart(QJsonObject::fromVariantMap(
        {{"items", QVariantMap{{"x100000001", QVariantMap{{"price", 1000}, {"title", "A"}}}}}}));
    SimClient c(f.Port());

    // The two raw strings join into one JSON text. It changes a known item, adds a new one and
    // moves the site's clock back by three seconds.
    RawAnswer a = c.Post("/_sim/scenario",
                         R"({"items":{"x100000001":{"price":2500},"x100000002":{"price":7}},)"
                         R"("clockOffsetMs":-3000})",
                         "application/json");
    ASSERT_EQ(a.status, 200);
    QJsonObject state = JsonOf(c.Get("/_sim/state")).object();
    const QJsonObject items = state["items"].toObject();
    EXPECT_EQ(items["x100000001"].toObject()["price"].toInt(), 2500);
    EXPECT_EQ(items["x100000001"].toObject()["title"].toString(), "A") << "merge keeps fields";
    EXPECT_EQ(items["x100000002"].toObject()["price"].toInt(), 7);
    // The offset affects the site's idea of the time, not the fixture's clock.
    EXPECT_EQ(f.server.Scenario().SiteNow(), f.clock.Now().addMSecs(-3000));

    // Relative end times are fixed when applied, then keep still while the clock runs.
    c.Post("/_sim/scenario", R"({"items":{"x100000003":{"endsInSeconds":60}}})",
           "application/json");
    f.clock.AdvanceMs(10000);
    state = JsonOf(c.Get("/_sim/state")).object();
    // The end was fixed at posting time from the site's clock: with posting at T it is T - 3 s +
    // 60 s = T + 57 s. The fixture's clock now stands at T + 10 s, so the 10000 is subtracted
    // again. An end that moved with the clock would come out ten seconds later.
    EXPECT_EQ(
        qv::sim::ParseIso(state["items"].toObject()["x100000003"].toObject()["end"].toString()),
        f.clock.Now().addMSecs(-10000 - 3000 + 60000));

    // Text that is not JSON is refused with an error status rather than taken as an empty change.
    a = c.Post("/_sim/scenario", "{not json", "application/json");
    EXPECT_EQ(a.status, 400);

    ASSERT_EQ(c.Post("/_sim/reset", "", "text/plain").status, 200);
    state = JsonOf(c.Get("/_sim/state")).object();
    // The reset brings back the starting price, not the merged 2500. The added item and the clock
    // offset are gone because the start scenario had neither.
    EXPECT_EQ(state["items"].toObject()["x100000001"].toObject()["price"].toInt(), 1000);
    EXPECT_FALSE(state["items"].toObject().contains("x100000002"));
    EXPECT_FALSE(state.contains("clockOffsetMs"));
}

TEST(SimControl, RequestLogRecordsHeadersAndDecodedFormAndClears) {
    SimFixture f;
    SimClient c(f.Port());
    // "日本" in UTF-8, percent-encoded, plus a "+" for a space and an escaped ampersand.
    const QByteArray body = "login=%E6%97%A5%E6%9C%AC&note=a+b%26c&token=tok123";
    // The address has a query besides the posted form, which lets the checks below tell the two
    // apart in the log.
    const RawAnswer a = c.Post("/_test/echo?q=1", body, "application/x-www-form-urlencoded", {},
                               {"X-Custom-Thing: Value 1", "Referer: http://example.test/"});
    ASSERT_EQ(a.status, 200);

    const QJsonObject e = LastRequest(c);
    EXPECT_EQ(e["method"].toString(), "POST");
    EXPECT_EQ(e["path"].toString(), "/_test/echo");
    EXPECT_EQ(e["query"].toString(), "q=1");
    // The target keeps path and query together as they were sent, next to the two separate fields.
    EXPECT_EQ(e["target"].toString(), "/_test/echo?q=1");
    EXPECT_FALSE(e["proxied"].toBool());
    // Header names are logged in lower case so that they can be looked up regardless of the
    // sender's spelling. The values keep their case.
    EXPECT_EQ(e["headers"].toObject()["x-custom-thing"].toString(), "Value 1");
    EXPECT_EQ(e["headers"].toObject()["referer"].toString(), "http://example.test/");
    EXPECT_EQ(e["form"].toObject()["login"].toString(), QString::fromUtf8("日本"));
    // Fields are split at "&" before the escapes are decoded. Decoding first would turn "%26" into
    // a separator and cut the note short after "a b".
    EXPECT_EQ(e["form"].toObject()["note"].toString(), "a b&c");
    // The body is logged as received, with its escapes, so a test can also check the exact
    // encoding a program used.
    EXPECT_EQ(e["body"].toString(), QString::fromLatin1(body));
    EXPECT_EQ(qv::sim::ParseIso(e["time"].toString()), f.clock.Now());

    // Control requests themselves are not logged; clearing empties the log.
    EXPECT_EQ(JsonOf(c.Get("/_sim/requests")).array().size(), 1);
    c.Post("/_sim/requests/clear", "", "text/plain");
    EXPECT_TRUE(JsonOf(c.Get("/_sim/requests")).array().isEmpty());
}

TEST(SimControl, FormCharsetFromContentTypeWins) {
    SimFixture f;
    SimClient c(f.Port());
    // "あ" in Shift_JIS and EUC-JP.
    c.Post("/_test/echo", "v=%82%A0", "application/x-www-form-urlencoded; charset=Shift_JIS");
    // The bytes 82 A0 in Shift_JIS and A4 A2 in EUC-JP are the same character, so equal results
    // show that the declared charset was used for decoding. Read as UTF-8, neither pair is valid.
    EXPECT_EQ(LastRequest(c)["form"].toObject()["v"].toString(), QString::fromUtf8("あ"));
    c.Post("/_test/echo", "v=%A4%A2", "application/x-www-form-urlencoded; charset=EUC-JP");
    EXPECT_EQ(LastRequest(c)["form"].toObject()["v"].toString(), QString::fromUtf8("あ"));
}

TEST(SimControl, RequestLogIsBounded) {
    SimFixture f;
    qv::sim::SimLimits lim;
    // The other limits keep their defaults; only the size of the log is reduced.
    lim.maxLogEntries = 3;
    f.server.SetLimits(lim);
    SimClient c(f.Port());
    for (int i = 0; i < 5; ++i)
        c.Get("/_test/empty?n=" + QByteArray::number(i));
    const QJsonArray log = JsonOf(c.Get("/_sim/requests")).array();
    ASSERT_EQ(log.size(), 3);
    // Five requests, n=0 to n=4, go into a log of three. The first two fall out, leaving n=2, n=3
    // and n=4 in order of arrival.
    EXPECT_EQ(log.first()["query"].toString(), "n=2") << "oldest entries are dropped";
    EXPECT_EQ(log.last()["query"].toString(), "n=4");
}

TEST(SimProxy, AbsoluteFormIsRoutedByHostAndMarkedProxied) {
    SimFixture f;
    // The host is registered by name alone, and the request below still finds it with a port
    // attached.
    f.server.Hosts().Add("auction.sim.test", qv::sim::SimSite::Yahoo, "TEST HOST");
    SimClient c(f.Port());

    RawAnswer a = c.Exchange("GET http://auction.sim.test:8080/_test/page?title=via%20proxy "
                             "HTTP/1.1\r\nHost: auction.sim.test:8080\r\n\r\n");
    ASSERT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.contains("<title>via proxy</title>"));
    QJsonObject e = LastRequest(c);
    EXPECT_TRUE(e["proxied"].toBool());
    // The host is logged together with its port, while the path has lost the scheme and host of
    // the absolute address.
    EXPECT_EQ(e["host"].toString(), "auction.sim.test:8080");
    EXPECT_EQ(e["path"].toString(), "/_test/page");

    // A site host is answered by its site, an unknown one is not found.
    a = c.Exchange("GET http://auction.sim.test/ HTTP/1.1\r\nHost: auction.sim.test\r\n\r\n");
    // The status is left unchecked because the point is the routing: the log names the site that
    // the host belongs to.
    EXPECT_EQ(LastRequest(c)["site"].toString(), "YAHOO");
    a = c.Exchange("GET http://nowhere.invalid/x HTTP/1.1\r\nHost: nowhere.invalid\r\n\r\n");
    EXPECT_EQ(a.status, 404);
    // Requests for unknown hosts are logged too, with no site, so a test can find out that a
    // program strayed to an unexpected address.
    EXPECT_EQ(LastRequest(c)["site"].toString(), "");

    // CONNECT asks a proxy for a tunnel, as used for https. The simulator offers none and says so
    // with 501.
    a = c.Exchange("CONNECT auction.sim.test:443 HTTP/1.1\r\nHost: auction.sim.test:443\r\n\r\n");
    EXPECT_EQ(a.status, 501);
}

TEST(SimServerHttp, KeepAliveServesSeveralRequestsOnOneConnection) {
    SimFixture f;
    SimClient c(f.Port());
    // Two pipelined requests in one write, then a third.
    const QByteArray two = "GET /_test/page?title=one HTTP/1.1\r\nHost: x\r\n\r\n"
                           "GET /_test/page?title=two HTTP/1.1\r\nHost: x\r\n\r\n";
    // Exchange returns one answer at a time, so the second answer stays waiting on the connection.
    RawAnswer a = c.Exchange(two);
    EXPECT_TRUE(a.body.contains("<title>one</title>"));
    // An empty request sends nothing and just reads the next answer. The order matters: pipelined
    // answers must come back in the order of their requests.
    a = c.Exchange("");
    EXPECT_TRUE(a.body.contains("<title>two</title>"));
    a = c.Get("/_test/page?title=three");
    EXPECT_TRUE(a.body.contains("<title>three</title>"));
    EXPECT_TRUE(c.Connected());

    // The client asks for the connection to end, and the answer has to confirm it in its own
    // header.
    a = c.Exchange("GET /_test/empty HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("connection"), "close");
}

TEST(SimServerHttp, MalformedAndOversizedRequestsAreRefused) {
    SimFixture f;
    // Small limits let short requests cross them: 2000 header bytes against 1024, and an announced
    // body of 101 bytes against 100.
    qv::sim::SimLimits lim;
    lim.maxHeaderBytes = 1024;
    lim.maxBodyBytes = 100;
    f.server.SetLimits(lim);
    struct Case {
        const char* name;
        QByteArray request;
        int status;
    };
    // The body requests carry a header but no body. The answer must therefore come from the
    // announced length or encoding alone; a server that waited for the body first would leave the
    // client hanging.
    const Case cases[] = {
        {"garbage line", "HELLO\r\n\r\n", 400},
        {"huge header", "GET / HTTP/1.1\r\nX: " + QByteArray(2000, 'a') + "\r\n\r\n", 431},
        {"huge body", "POST /_test/echo HTTP/1.1\r\nContent-Length: 101\r\n\r\n", 413},
        {"bad length", "POST /_test/echo HTTP/1.1\r\nContent-Length: -4\r\n\r\n", 400},
        {"chunked", "POST /_test/echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
    };
    for (const Case& k : cases) {
        // A new connection for each row keeps the remains of a refused request from being read as
        // part of the next one.
        SimClient c(f.Port());
        const RawAnswer a = c.Exchange(k.request);
        EXPECT_EQ(a.status, k.status) << k.name;
    }
}

TEST(SimTestPages, FormPageCarriesTheFixedElements) {
    SimFixture f;
    SimClient c(f.Port());
    // The title decodes to "<b>&", three characters that all have to be escaped before they are
    // placed in the page.
    const RawAnswer a = c.Get("/_test/page?title=%3Cb%3E%26");
    const QString html = QString::fromUtf8(a.body);
    EXPECT_TRUE(html.contains("<title>&lt;b&gt;&amp;</title>")) << "title is escaped";
    // The pieces are compared as literal text, so changing the order of attributes or the quotes
    // in the page breaks this test even if a browser would see the same form.
    for (const char* piece :
         {R"(<form name="f" id="fid" action="/_test/echo" method="post">)",
          R"(name="login" id="login")", R"(type="password" name="passwd" id="passwd")",
          R"(name="agree" id="agree" value="1")", R"(id="color-red" value="red")",
          R"(id="color-blue" value="blue")", R"(<select name="sel" id="sel">)",
          R"(name="token" value="tok123")", R"(id="submitBtn" value="送信")",
          R"(<img name="img1" id="img1" src="/_test/img.png">)",
          R"(<a id="next" href="/_test/page?title=next">)", R"(target="_blank")", R"(id="popup")",
          "window.open('/_test/page?title=popup')"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(piece))) << piece;
}

TEST(SimTestPages, EchoListsFieldsAndHeadersEscaped) {
    SimFixture f;
    SimClient c(f.Port());
    const RawAnswer a = c.Post("/_test/echo", "login=%3Cscript%3E&passwd=p%26w",
                               "application/x-www-form-urlencoded", {}, {"X-Test: <x>"});
    const QString html = QString::fromUtf8(a.body);
    EXPECT_TRUE(html.contains("<title>echo</title>"));
    // Every field gets an element whose id is built from its name, which lets a test pick out one
    // value. Request headers are listed the same way under their lower-case names.
    EXPECT_TRUE(html.contains(R"(<pre id="field-login">&lt;script&gt;</pre>)"));
    EXPECT_TRUE(html.contains(R"(<pre id="field-passwd">p&amp;w</pre>)"));
    EXPECT_TRUE(html.contains(R"(<pre id="header-x-test">&lt;x&gt;</pre>)"));
    EXPECT_FALSE(html.contains("<script>"));
}

TEST(SimTestPages, CharsetPagesUseTheirEncoding) {
    SimFixture f;
    SimClient c(f.Port());
    // The name used in the query, the charset the page declares and the decoder's name are kept
    // apart because they differ. Shift_JIS is decoded as windows-31j, which includes vendor
    // characters such as "①" that the plain standard lacks.
    struct Case {
        const char* enc;
        const char* charset;
        const char* decoder;
    };
    const Case cases[] = {{"sjis", "Shift_JIS", "windows-31j"},
                          {"eucjp", "EUC-JP", "EUC-JP"},
                          {"utf8", "UTF-8", "UTF-8"},
                          {"iso2022jp", "ISO-2022-JP", "ISO-2022-JP"}};
    for (const Case& k : cases) {
        const RawAnswer a = c.Get("/_test/charset?enc=" + QByteArray(k.enc));
        ASSERT_EQ(a.status, 200) << k.enc;
        EXPECT_EQ(a.Header("content-type"), "text/html; charset=" + QByteArray(k.charset));
        // The charset is declared in the page as well as in the header, and the two must agree.
        EXPECT_TRUE(a.body.contains("charset=" + QByteArray(k.charset))) << "meta tag";
        QStringDecoder dec(k.decoder);
        const QString text = dec.decode(a.body);
        // The decoder learns of invalid bytes while decoding, so this can be asked only after the
        // line above has run.
        EXPECT_FALSE(dec.hasError()) << k.enc;
        EXPECT_TRUE(text.contains(QString::fromUtf8("日本語の試験ページ"))) << k.enc;
        EXPECT_TRUE(text.contains(QString::fromUtf8("ひらがなとカタカナ"))) << k.enc;
        // Guards against a page that is labelled with a Japanese charset but sent as UTF-8: the
        // UTF-8 bytes of "漢字" must not occur in it.
        if (QByteArray(k.enc) != "utf8") {
            EXPECT_FALSE(a.body.contains(QString::fromUtf8("漢字").toUtf8())) << k.enc;
        }
    }
    // Characters that only some encodings hold are present where they fit.
    for (const char* enc : {"sjis", "utf8"}) {
        const RawAnswer a = c.Get("/_test/charset?enc=" + QByteArray(enc));
        QStringDecoder dec(QByteArray(enc) == "sjis" ? "windows-31j" : "UTF-8");
        const QString text = dec.decode(a.body);
        EXPECT_TRUE(text.contains(QString::fromUtf8("ﾊﾝｶｸｶﾀｶﾅ"))) << enc;
        EXPECT_TRUE(text.contains(QString::fromUtf8("①"))) << enc;
        EXPECT_TRUE(text.contains(QString::fromUtf8("～"))) << enc;
    }
    // An unknown encoding is an error, not a page in some default encoding.
    EXPECT_EQ(c.Get("/_test/charset?enc=latin9").status, 400);
}

TEST(SimTestPages, HangPageNeverCompletes) {
    SimFixture f;
    SimClient c(f.Port());
    // The last argument limits the wait, so the test can go on although the answer does not end.
    const RawAnswer a = c.Exchange("GET /_test/hang HTTP/1.1\r\nHost: x\r\n\r\n", 300);
    EXPECT_FALSE(a.complete);
    EXPECT_EQ(a.status, 200) << "the header arrives";
    EXPECT_FALSE(a.body.isEmpty()) << "part of the body arrives";
    // The header promises more bytes than are sent. That is how a client can tell that the page is
    // unfinished and keeps waiting.
    EXPECT_LT(a.body.size(), a.Header("content-length").toLongLong());
}

TEST(SimTestPages, HangingConnectionIsClosedAtTheLimit) {
    SimFixture f;
    qv::sim::SimLimits lim;
    // The server drops a hanging connection after 50 ms, far sooner than the client's wait of
    // 10000, so the exchange ends through the closing and not through the timeout.
    lim.hangCloseMs = 50;
    f.server.SetLimits(lim);
    SimClient c(f.Port());
    const RawAnswer a = c.Exchange("GET /_test/hang HTTP/1.1\r\nHost: x\r\n\r\n", 10000);
    EXPECT_FALSE(a.complete);
    EXPECT_FALSE(c.Connected());
}

TEST(SimTestPages, DelayedPageArrivesAfterOthersOnOtherConnections) {
    SimFixture f;
    SimClient slow(f.Port());
    SimClient quick(f.Port());
    // The slow answer must not hold up the other connection: one-thread server, timers only.
    const RawAnswer partial =
        slow.Exchange("GET /_test/delay?ms=400 HTTP/1.1\r\nHost: x\r\n\r\n", 0);
    // With a wait of 0 the call returns once the request is sent, while the answer is still being
    // held back.
    EXPECT_FALSE(partial.complete);
    EXPECT_EQ(quick.Get("/_test/empty").status, 200);
    // Sends nothing further and collects the answer to the earlier request, on the same
    // connection.
    const RawAnswer done = slow.Exchange("");
    ASSERT_TRUE(done.complete);
    EXPECT_TRUE(done.body.contains(R"(<p id="ms">400</p>)"));
}

TEST(SimTestPages, CookiesStatusEmptyBigAndImage) {
    SimFixture f;
    SimClient c(f.Port());
    RawAnswer a = c.Get("/_test/setcookie?name=sid&value=abc123");
    EXPECT_EQ(a.Header("set-cookie"), "sid=abc123; Path=/");
    EXPECT_EQ(c.Get("/_test/setcookie?name=sid&value=a%0D%0ASet-Cookie:x").status, 400)
        << "no header injection through the value";
    a = c.Get("/_test/cookies", {}, {"Cookie: sid=abc123; b=<2>"});
    // The cookies come back as one line in the order sent, with the angle brackets escaped for the
    // page.
    EXPECT_TRUE(a.body.contains(R"(<pre id="cookies">sid=abc123; b=&lt;2&gt;</pre>)"));

    for (int code : {201, 404, 500, 503}) {
        a = c.Get("/_test/status?code=" + QByteArray::number(code));
        EXPECT_EQ(a.status, code);
    }
    a = c.Get("/_test/empty");
    EXPECT_EQ(a.status, 200);
    EXPECT_TRUE(a.body.isEmpty());
    // On a connection that stays open, an explicit length of 0 tells the client that the answer is
    // over and no body will follow.
    EXPECT_EQ(a.Header("content-length"), "0");

    a = c.Get("/_test/big?kb=64");
    // The size is approximate: 64 kB is accepted within 4 kB either way, so the page may end on a
    // whole piece of text.
    EXPECT_GT(a.body.size(), 60 * 1024);
    EXPECT_LT(a.body.size(), 68 * 1024);
    EXPECT_TRUE(qv::FromShiftJis(a.body).contains(QString::fromUtf8("大きなページ")));

    a = c.Get("/_test/img.png");
    EXPECT_EQ(a.Header("content-type"), "image/png");
    EXPECT_TRUE(a.body.startsWith("\x89PNG\r\n\x1a\n"));
    EXPECT_EQ(a.body, qv::sim::SmallPng());
}

namespace {

// Width and height from a PNG's header chunk.
QSize PngSize(const QByteArray& png) {
    // The first 24 bytes hold all that is read: 8 of signature, 4 of chunk length, 4 of chunk
    // type, then width and height with 4 each. Anything shorter or without the signature gives an
    // invalid QSize.
    if (png.size() < 24 || !png.startsWith("\x89PNG\r\n\x1a\n")) return {};
    // PNG stores numbers with the highest byte first: 00 00 02 58 is 2 * 256 + 88 = 600. The casts
    // to quint8 matter because a plain char may be negative and would spoil the upper bits.
    const auto be32 = [&](int at) {
        return int((quint8(png[at]) << 24) | (quint8(png[at + 1]) << 16) |
                   (quint8(png[at + 2]) << 8) | quint8(png[at + 3]));
    };
    return {be32(16), be32(20)};
}

} // namespace

TEST(SimTestPages, ItemPicturesInTheirListedSizesAndTheirFailures) {
    SimFixture f;
    SimClient c(f.Port());
    QByteArray previous;
    for (int n = 1; n <= 3; ++n) {
        const RawAnswer a = c.Get("/_test/img.png?n=" + QByteArray::number(n));
        EXPECT_EQ(a.status, 200) << n;
        EXPECT_EQ(a.Header("content-type"), "image/png") << n;
        // The sizes shrink step by step: 600 x 450 for the first picture, 500 x 400 for the second
        // and 400 x 350 for the third.
        EXPECT_EQ(PngSize(a.body), QSize(600 - 100 * (n - 1), 450 - 50 * (n - 1))) << n;
        EXPECT_EQ(a.body, qv::sim::ItemPicturePng(n)) << n;
        // Compares with the picture before it, so serving one picture under every number would be
        // noticed.
        EXPECT_NE(a.body, previous) << n;
        previous = a.body;
    }
    // Outside 1 to 3 (or no number): the small test picture.
    for (const char* query : {"?n=0", "?n=4", "?n=x", ""})
        EXPECT_EQ(c.Get(QByteArray("/_test/img.png") + query).body, qv::sim::SmallPng()) << query;

    // The scenario can replace the picture's answer with an error status, which stands for a
    // picture missing on the site.
    c.Post("/_sim/scenario", R"({"imageStatus":404})", "application/json");
    RawAnswer a = c.Get("/_test/img.png?n=1");
    EXPECT_EQ(a.status, 404);
    EXPECT_FALSE(a.body.startsWith("\x89PNG"));
    // Null takes the earlier status away again. Left in place, it would still answer 404 and the
    // broken picture would not be seen.
    c.Post("/_sim/scenario", R"({"imageStatus":null,"brokenImages":true})", "application/json");
    a = c.Get("/_test/img.png?n=2");
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Header("content-type"), "image/jpeg");
    // A broken picture arrives with status 200 and an image type, but its bytes are no PNG, so
    // PngSize returns the invalid size. A program notices it only when decoding.
    EXPECT_EQ(PngSize(a.body), QSize());
    // Other test pages are not touched by the switches.
    EXPECT_EQ(c.Get("/_test/page?title=t").status, 200);
    // No start scenario was set here, so the reset clears both switches and the proper picture
    // returns.
    c.Post("/_sim/reset", "", "text/plain");
    EXPECT_EQ(c.Get("/_test/img.png?n=2").body, qv::sim::ItemPicturePng(2));
}

TEST(SimControl, LatencyIsAddedToEveryAnswerButTheControlInterfaces) {
    SimFixture f;
    // Calls the handler without a connection, so the delay can be read from the answer as a number
    // and no time is spent waiting for it.
    auto answer = [&](const char* path, const char* query = "") {
        qv::sim::SimRequest r;
        r.method = QStringLiteral("GET");
        r.host = QStringLiteral("x");
        r.path = path;
        r.query = query;
        r.target = r.path;
        return f.server.Handle(r);
    };
    EXPECT_EQ(answer("/_test/empty").delayMs, 0);
    f.server.SetLatencyMs(50);
    EXPECT_EQ(answer("/_test/empty").delayMs, 50);
    // The page's own delay and the general latency add up: 400 + 50 = 450.
    EXPECT_EQ(answer("/_test/delay", "ms=400").delayMs, 450);
    // Control requests stay immediate, so a test can still steer and inspect the simulator quickly
    // under high latency.
    EXPECT_EQ(answer("/_sim/state").delayMs, 0);
    // The scenario's value wins while it is set.
    f.server.Scenario().Merge(QJsonObject{{"latencyMs", 20}});
    // The scenario's 20 replaces the server's 50 and is not added to it, which would give 70.
    EXPECT_EQ(answer("/_test/empty").delayMs, 20);
    f.server.Scenario().Merge(QJsonObject{{"latencyMs", QJsonValue::Null}});
    // Removing the scenario's value uncovers the server's setting, which was kept all along.
    EXPECT_EQ(answer("/_test/empty").delayMs, 50);
    // A hanging answer stays hanging.
    EXPECT_TRUE(answer("/_test/hang").hang);
}
