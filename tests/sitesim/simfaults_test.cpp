// Fault injection: the scenario's "faults" spoil chosen answers (resets, cuts, stalls, status,
// empty, redirect loops, other pages, injected text, padding), and the site sees the request
// or not as the fault says.
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "SimTestClient.h"
#include "util/Codec.h"

using namespace qvtest;

namespace {

// Every faulted request in these tests goes to this host, so the fault rules need to tell requests
// apart by path alone.
const QByteArray kItemHost = "page.auctions.yahoo.co.jp";

// Two items, so that a fault can answer the address of one with the page of the other. Both stay
// open for an hour, far longer than a test runs, and the account is the one Login sends. The price
// of 1000 leaves room for the bids of 1500 and 1700 below.
QJsonObject Scenario() {
    return QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{"bidder1", "secret"}}}}},
         {"items", QVariantMap{{"x123456789", QVariantMap{{"title", "カメラ"},
                                                          {"price", 1000},
                                                          {"bids", 1},
                                                          {"endsInSeconds", 3600}}},
                               {"y987654321", QVariantMap{{"title", "レンズ"},
                                                          {"price", 3000},
                                                          {"bids", 1},
                                                          {"endsInSeconds", 3600}}}}}});
}

// Merged into the running scenario, so a login made earlier still holds. The tests count on a new
// list taking the place of the former one, not adding to it.
void SetFaults(SimFixture& f, const QJsonArray& faults) {
    f.server.Scenario().Merge(QJsonObject{{"faults", faults}});
}

// How a raw connection ended: the bytes that came and whether a reset (not a clean close)
// ended it. Polls without blocking so that the in-process server can answer.
struct RawEnd {
    // Status line and headers included; BodyStart finds where the body begins.
    QByteArray bytes;
    bool reset = false;
    // Set when recv returns 0. If reset is false as well, no end was seen: the connect failed or
    // the wait ran out.
    bool closed = false;
};

// Works on a bare socket because the tests must tell a reset from an orderly close. The request is
// sent once, then short turns of the event loop alternate with draining the socket until the
// connection ends or waitMs is used up. The descriptor is closed on both ways out.
RawEnd RawExchange(quint16 port, const QByteArray& request, int waitMs = 5000) {
    RawEnd out;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // A blocking connect is fine here although the server lives in this process: the kernel
    // completes the handshake for a listening socket before the server accepts it.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return out;
    }
    ::send(fd, request.constData(), size_t(request.size()), 0);
    // Counts turns, not measured time: 5000 / 10 gives at most 500 turns.
    for (int waited = 0; waited < waitMs; waited += 10) {
        // The in-process server gets to read the request and write its answer here; a blocking
        // recv in its place would hold it up.
        Spin(10);
        char buf[65536];
        // Takes all that has arrived before the next turn, since an answer may be larger than one
        // buffer.
        for (;;) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                out.bytes.append(buf, n);
                continue;
            }
            // An error other than a reset, usually that no data is waiting yet, sets neither flag
            // and leads to another turn.
            if (n == 0) out.closed = true;
            if (n < 0 && errno == ECONNRESET) out.reset = true;
            break;
        }
        if (out.closed || out.reset) break;
    }
    ::close(fd);
    return out;
}

// Puts the full address in the request line, as a client does towards a proxy. The form is
// appended whatever the method, but only POST announces its length, so leave it empty for GET: the
// server would take the extra bytes for the start of another request.
QByteArray ProxyRequest(const QByteArray& method, const QByteArray& host, const QByteArray& path,
                        const QByteArray& form = {}, const QByteArray& cookie = {}) {
    QByteArray req = method + " http://" + host + path + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!cookie.isEmpty()) req += "Cookie: " + cookie + "\r\n";
    // The length is in bytes and must match the form exactly; "aID=x123456789&Bid=1500&Quantity=1"
    // gives 34.
    if (method == "POST")
        req += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               QByteArray::number(form.size()) + "\r\n";
    return req + "\r\n" + form;
}

// Logs in with the account from Scenario() and keeps only the name=value part before the first
// semicolon, because the attributes after it don't belong in a Cookie header.
QByteArray Login(SimClient& c) {
    const RawAnswer a = c.Exchange(ProxyRequest("POST", "login.yahoo.co.jp", "/config/login",
                                                "login=bidder1&passwd=secret"));
    const QByteArray cookie = a.Header("set-cookie");
    return cookie.left(cookie.indexOf(';'));
}

// Asks the simulator's state instead of a site page, so the result doesn't depend on the answer a
// fault spoiled. A missing key turns into an empty array on the way, which makes an unknown item
// look like one without bids.
QJsonArray BidsReceived(SimClient& c, const QString& key = "x123456789") {
    return JsonOf(c.Get("/_sim/state")).object()["items"].toObject()[key].toObject()["bidsReceived"].toArray();
}

// Walks the whole log and lets later matches overwrite earlier ones, so it relies on the log being
// in order of arrival. The path must match exactly; with no match the object is empty and its
// fields read as "" or false.
QJsonObject LastLogged(SimClient& c, const QString& path) {
    QJsonObject last;
    for (const QJsonValue& v : JsonOf(c.Get("/_sim/requests")).array())
        if (v.toObject()["path"].toString() == path) last = v.toObject();
    return last;
}

// Gives -1 while the blank line after the headers hasn't come. For "HTTP/1.1 200 OK\r\n\r\n" the
// blank line is found at 15 and the body starts at 19.
qsizetype BodyStart(const QByteArray& bytes) {
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    return end < 0 ? -1 : end + 4;
}

} // namespace

// Each case starts its own simulator, so a bid recorded in one can't be counted in the next. The
// submission goes over a raw connection, while the client that logged in asks afterwards what the
// site recorded.
TEST(SimFaults, ConnectionFaultsOfTheSubmission) {
    struct Case {
        // Serves both as the rule's fault and as the name expected in the request log.
        const char* fault;
        bool reset;          // ended by a reset rather than a clean close
        bool anyBytes;       // something arrived
        int bidsRecorded;    // what the site made of the submission
    };
    // Halving needs an answer to halve, so in those two cases the site has already taken the bid
    // that the sender sees fail. The first case ends before the site is asked.
    const Case cases[] = {
        {"resetBeforeAnyByte", true, false, 0},
        {"resetAfterHalf", true, true, 1},
        {"cutAtHalf", false, true, 1},
    };
    for (const Case& k : cases) {
        SimFixture f;
        f.server.Scenario().SetStart(Scenario());
        SimClient c(f.Port());
        const QByteArray cookie = Login(c);
        SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/config/placebid"}, {"fault", k.fault}}});
        const RawEnd end = RawExchange(
            f.Port(), ProxyRequest("POST", kItemHost, "/jp/config/placebid",
                                   "aID=x123456789&Bid=1500&Quantity=1", cookie));
        // Together these two checks demand exactly one kind of end; a wait that merely ran out
        // fails them in every case.
        EXPECT_EQ(end.reset, k.reset) << k.fault;
        EXPECT_EQ(end.closed, !k.reset) << k.fault;
        EXPECT_EQ(!end.bytes.isEmpty(), k.anyBytes) << k.fault;
        if (k.anyBytes) {
            const qsizetype start = BodyStart(end.bytes);
            ASSERT_GT(start, 0) << k.fault;
            // Lowered because header names may come in any case.
            const QByteArray header = end.bytes.left(start).toLower();
            const qsizetype at = header.indexOf("content-length: ");
            ASSERT_GE(at, 0) << k.fault;
            // 16 is the length of "content-length: ". With the name at 0 and the line end at 19,
            // three digits are read.
            const qint64 promised =
                header.mid(at + 16, header.indexOf('\r', at) - at - 16).trimmed().toLongLong();
            // The headers promise the whole answer; half of it came.
            EXPECT_GT(promised, 0) << k.fault;
            // Whole-number division: of 251 promised bytes, 125 must come.
            EXPECT_EQ(end.bytes.size() - start, promised / 2) << k.fault;
        }
        const QJsonArray bids = BidsReceived(c);
        EXPECT_EQ(bids.size(), k.bidsRecorded) << k.fault;
        EXPECT_EQ(LastLogged(c, "/jp/config/placebid")["fault"].toString(), k.fault);
    }
}

// One simulator serves all the steps, so their order matters: the recorded bids go from none after
// the redirect loop to one after the 503 and two after the reset.
TEST(SimFaults, AnswersReplacedOrChanged) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario());
    SimClient c(f.Port());
    const QByteArray cookie = Login(c);
    // Sends the login cookie each time, which the check for the bid form on the swapped page
    // depends on.
    const auto item = [&](const QByteArray& key) {
        return c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/" + key, {}, cookie));
    };

    // An HTTP status, only for the second matching request.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"}, {"fault", "status"},
                                        {"status", 503}, {"nth", 2}}});
    EXPECT_EQ(item("x123456789").status, 200);
    EXPECT_EQ(item("x123456789").status, 503);
    EXPECT_EQ(item("x123456789").status, 200);

    // Empty 200.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"}, {"fault", "empty"}}});
    RawAnswer a = item("x123456789");
    EXPECT_EQ(a.status, 200);
    // Tells an answer that is properly empty from one that was cut off.
    EXPECT_TRUE(a.complete);
    EXPECT_TRUE(a.body.isEmpty());

    // Another page of the simulator: auction B's item page for A's address.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"},
                                        {"fault", "otherPage"},
                                        {"page", "/jp/auction/y987654321"}}});
    a = item("x123456789");
    EXPECT_EQ(a.status, 200);
    QString html = qv::FromEucJp(a.body);
    EXPECT_TRUE(html.contains("auction:AuctionID\">y987654321<"));
    EXPECT_TRUE(html.contains("value=\"y987654321\"")) << "B's bid form, for the logged-in account";
    // ... or a literal page.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"},
                                        {"fault", "otherPage"},
                                        {"body", "<html><body><p>メンテナンス中</p></body></html>"}}});
    // The literal page is read as UTF-8, unlike the site's own pages, which are EUC-JP.
    EXPECT_EQ(QString::fromUtf8(item("x123456789").body),
              "<html><body><p>メンテナンス中</p></body></html>");

    // Text injected before </body>, in the page's own encoding.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"},
                                        {"fault", "inject"},
                                        {"text", "<!-- 入札を受け付けました -->"}}});
    html = qv::FromEucJp(item("x123456789").body);
    EXPECT_TRUE(html.contains("<!-- 入札を受け付けました --></body>"));

    // A redirect loop: every step is sent on again and never reaches the site.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/config/placebid"}, {"fault", "redirectLoop"}}});
    a = c.Exchange(ProxyRequest("POST", kItemHost, "/jp/config/placebid",
                                "aID=x123456789&Bid=1500&Quantity=1", cookie));
    EXPECT_EQ(a.status, 302);
    QUrl next(QString::fromLatin1(a.Header("location")));
    EXPECT_EQ(next.host(), kItemHost);
    EXPECT_EQ(next.path(), "/jp/config/placebid");
    for (int i = 0; i < 3; ++i) {
        // Scheme and host are stripped because ProxyRequest puts them in front again; path and
        // query stay.
        a = c.Exchange(ProxyRequest("GET", kItemHost, next.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority), {}, cookie));
        EXPECT_EQ(a.status, 302);
        const QUrl after(QString::fromLatin1(a.Header("location")));
        // Each step must lead to a new address, so comparing it with the one just visited doesn't
        // reveal the loop.
        EXPECT_NE(after, next);
        next = after;
    }
    EXPECT_TRUE(BidsReceived(c).isEmpty()) << "the site never saw the submission";

    // Handled: the site takes the bid, the answer is lost.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/config/placebid"}, {"fault", "status"},
                                        {"status", 503}}});
    a = c.Exchange(ProxyRequest("POST", kItemHost, "/jp/config/placebid",
                                "aID=x123456789&Bid=1500&Quantity=1", cookie));
    EXPECT_EQ(a.status, 503);
    ASSERT_EQ(BidsReceived(c).size(), 1);
    EXPECT_EQ(BidsReceived(c)[0].toObject()["outcome"].toString(), "success");
    EXPECT_TRUE(LastLogged(c, "/jp/config/placebid")["handled"].toBool());

    // A reset fault marked handled reaches the site all the same.
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/config/placebid"},
                                        {"fault", "resetBeforeAnyByte"}, {"handled", true}}});
    // 1700 tops the 1500 taken in the step before. The result is dropped, since only what the site
    // recorded matters here.
    RawExchange(f.Port(), ProxyRequest("POST", kItemHost, "/jp/config/placebid",
                                       "aID=x123456789&Bid=1700&Quantity=1", cookie));
    EXPECT_EQ(BidsReceived(c).size(), 2);

    // Reset takes the faults away.
    c.Post("/_sim/reset", {}, "application/json");
    EXPECT_EQ(c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/x123456789")).status, 200);
}

TEST(SimFaults, StallKeepsTheAnswerOpen) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario());
    SimClient c(f.Port());
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"}, {"fault", "stall"}}});
    // The answer never finishes, so the wait is held to 1500 ms and what came by then is examined.
    const RawAnswer a = c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/x123456789"), 1500);
    EXPECT_FALSE(a.complete);
    EXPECT_EQ(a.status, 200);
    EXPECT_FALSE(a.body.isEmpty());
}

TEST(SimFaults, PaddedPageIsStreamedWhole) {
    SimFixture f;
    f.server.Scenario().SetStart(Scenario());
    SimClient c(f.Port());
    SetFaults(f, QJsonArray{QJsonObject{{"path", "/jp/auction/x123456789"}, {"fault", "pad"},
                                        {"mb", 3}}});
    // The rule doesn't name this item, so its page must come through unpadded.
    const RawAnswer plainless = c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/y987654321"));
    ASSERT_TRUE(plainless.complete);
    const RawAnswer a = c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/x123456789"), 30000);
    ASSERT_TRUE(a.complete);
    const QByteArray body = a.body;
    // 3145728 bytes, counting the comment's opening and closing marks.
    const qsizetype pad = 3 * 1024 * 1024;
    EXPECT_GT(body.size(), pad);
    EXPECT_EQ(a.Header("content-length").toLongLong(), body.size());
    // The padding is one comment just before </body>; the page around it is whole.
    const qsizetype start = body.indexOf("<!--xxx");
    ASSERT_GE(start, 0);
    // The last three of the pad bytes close the comment, so whatever starts at start + pad is the
    // page again.
    EXPECT_EQ(body.mid(start + pad - 3, 3), "-->");
    EXPECT_TRUE(body.mid(start + pad).startsWith("</body>"));
    EXPECT_TRUE(qv::FromEucJp(body.left(start)).contains("auction:AuctionID\">x123456789<"));
    // The connection stays usable afterwards.
    EXPECT_EQ(c.Exchange(ProxyRequest("GET", kItemHost, "/jp/auction/y987654321")).status, 200);
}
