// Bid latency on loopback against the site simulator, per site: with the item page
// pre-displayed and the account logged in ahead (as the tour does before a bid), the time from
// the engine call to the simulator receiving the final submission and to the engine's return
// (medians over the rounds), and as the floor the same request sequence sent by a plain HTTP
// client. Where the time goes: the time before each debug-log step, when each request reached
// the simulator, and the browser's own floor (one page load, one script call). Prints figures;
// asserts nothing.
//   bid_bench [rounds]        (default 25)
#include "app/AppContext.h"
#include "app/EngineDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"
#include "util/Fiber.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include "SimPeer.h"

#include <QApplication>
#include <QWebEnginePage>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

// Takes its samples by value, so sorting leaves the caller's vector in order. With an even count
// it picks the upper of the two middle values rather than their mean: {1, 2, 3, 4} gives v[2],
// which is 3. No samples gives 0, so a row whose rounds all failed still prints.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Turns the simulator's own timestamp into epoch milliseconds, the same scale as the wall-clock
// start the bid runs take, so the two can be subtracted. The resolution is one whole millisecond.
qint64 SimTimeMs(const QJsonObject& request) {
    return QDateTime::fromString(request.value("time").toString(), Qt::ISODateWithMs)
        .toMSecsSinceEpoch();
}

// A plain client through the simulator as proxy, following redirects, with its own cookies.
class PlainClient {
public:
    explicit PlainClient(quint16 port) {
        m_manager.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", port));
        // The jar keeps the cookies of the login post for the later posts of this client. The
        // manager owns it.
        m_manager.setCookieJar(new QNetworkCookieJar(&m_manager));
    }
    QByteArray Get(const QString& url) { return Send(url, {}, false); }
    QByteArray Post(const QString& url, const QByteArray& form) { return Send(url, form, true); }

private:
    // Spins a local event loop until the reply is finished, so calls run strictly one after
    // another and a timer around several of them measures their sum. HTTP and network errors are
    // not reported: the caller just gets whatever body was read.
    QByteArray Send(const QString& url, const QByteArray& form, bool post) {
        QNetworkRequest request{QUrl(url)};
        // With redirects followed inside the request, finished comes only after the last hop, so
        // the time of a logout or affiliate link includes its whole redirect chain.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                             QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* reply = post ? m_manager.post(request, form) : m_manager.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has already finished will not signal again, and entering the loop then
        // would wait forever.
        if (!reply->isFinished()) loop.exec();
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }
    QNetworkAccessManager m_manager;
};

// Values are percent-encoded before they enter the query because QUrlQuery leaves some characters,
// such as '+', as they stand. A value that is itself a form survives too: its '&' goes out as %26
// and an inner %3A as %253A, so one decoding gives the inner form back intact. Names are added
// unencoded and must be plain.
QByteArray Form(std::initializer_list<std::pair<QString, QString>> fields) {
    QUrlQuery q;
    for (const auto& [k, v] : fields)
        q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
    return q.query(QUrl::FullyEncoded).toLatin1();
}

} // namespace

int main(int argc, char** argv) {
    // Qt reads this while QApplication is constructed, so it has to be set first. A platform the
    // user has chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Chromium refuses to start with its sandbox when run as root.
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    // atoi gives 0 for text that is no number, so "abc", "0" and negative counts all become one
    // round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 25;

    // Holds the hosts file and serves as the data folder below; it is removed with its contents
    // when main returns.
    QTemporaryDir dir;
    const QString hostsFile = dir.filePath("SiteHosts.INI");
    {
        // The inner scope closes the file, which flushes it to disk before the simulator and
        // SiteHosts read it.
        QFile f(hostsFile);
        f.open(QIODevice::WriteOnly);
        f.write("[SCHEMES]\r\nDEFAULT=http\r\n");
    }
    qvtest::SimPeer sim;
    QString error;
    if (!sim.Start(&error, {"--hosts", hostsFile})) {
        std::fprintf(stderr, "bid_bench: %s\n", qPrintable(error));
        return 1;
    }
    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    SiteHosts& hosts = ctx.siteHosts;
    hosts.LoadFile(hostsFile);
    BrowserProfile::ApplyProxySetting(sim.ProxySetting());
    // Declared before the sessions, which hold a pointer to it, so that it is destroyed after
    // them.
    SharedCookieJar jar;
    BrowserSessions sessions(&jar);
    ctx.startup.dataFolder = dir.path();
    // These logins must match the accounts posted in the scenario and the forms of the plain
    // client further down; change all three together.
    ctx.settings.yahooEmail = "bidder1";
    ctx.settings.yahooPassword = "secret";
    ctx.settings.rakutenEmail = "me@example.jp";
    ctx.settings.rakutenPassword = "pw";
    EngineDeps env = MakeEngineDeps(ctx, {sessions.MainBrowser.get(), sessions.BiddingBrowser.get(),
                                   sessions.TestBrowser.get()});
    // Where the time goes: each debug-log step's time since the step before, per site.
    QElapsedTimer stepClock;
    // Time of the previous step on stepClock. The log callback and the bid run both write it.
    qint64 lastStepNs = 0;
    bool recordSteps = false;
    std::vector<std::pair<QString, std::vector<double>>> steps;
    // When each request of the bid reached the simulator, after the call, per path.
    std::vector<std::pair<QString, std::vector<double>>> arrivals;
    // Charges to each line the time since the line before it: lines at 3 ms and 10 ms after the
    // call record 3 and 7. A row therefore shows the work that led up to its message, not what
    // follows it.
    env.debugLog = [&](const QString& line) {
        if (!recordSteps) return;
        const qint64 now = stepClock.nsecsElapsed();
        // One row per step, whatever the item.
        const QString label = line.contains("BID START") ? line.section('(', 0, 0) : line;
        // A linear search over a vector instead of a map keeps the rows in order of first
        // appearance, so the printout reads in the order of the bid.
        auto it = std::find_if(steps.begin(), steps.end(),
                               [&](const auto& s) { return s.first == label; });
        if (it == steps.end()) it = steps.insert(steps.end(), {label, {}});
        it->second.push_back((now - lastStepNs) / 1e6);
        lastStepNs = now;
    };
    YahooEngine yahoo(env);
    RakutenEngine rakuten(env);

    // Items with room for every round's bid.
    QJsonObject items;
    // Four separate ranges, so each run of a bid has an item of its own. The one extra item per
    // range is for the warm-up: with 25 rounds, y700000000 to y700000024 are measured and
    // y700000025 is the warm-up.
    for (int i = 0; i < rounds + 1; ++i) {
        items.insert(QString("y%1").arg(700000000 + i),
                     QJsonObject{{"price", 1000}, {"bids", 0}, {"endsInSeconds", 36000}});
        items.insert(QString("y%1").arg(710000000 + i),
                     QJsonObject{{"price", 1000}, {"bids", 0}, {"endsInSeconds", 36000}});
        // arg() replaces both %1 markers with the same number, so the first key is
        // a:31000000:41000000. The leading 3 and 4 keep these keys apart from the 1 and 2 of the
        // next range.
        items.insert(QString("a:3%1:4%1").arg(1000000 + i),
                     QJsonObject{{"price", 1000}, {"bids", 0}, {"endsInSeconds", 36000}});
        items.insert(QString("a:1%1:2%1").arg(1000000 + i),
                     QJsonObject{{"price", 1000}, {"bids", 0}, {"endsInSeconds", 36000}});
    }
    sim.Post("/_sim/scenario",
             QJsonDocument(QJsonObject{{"accounts", QJsonObject{{"YAHOO", QJsonObject{{"bidder1", "secret"}}},
                                                                {"RAKUTEN", QJsonObject{{"me@example.jp", "pw"}}}}},
                                       {"items", items}})
                 .toJson());

    const auto yahooUrl = [&](const QString& key) {
        return hosts.Url(role::kYahooItemPageHost, "/jp/auction/" + key);
    };
    // The key must have three parts separated by colons, and the path swaps the first two: a:1:2
    // becomes /item/1/a/2/.
    const auto rakutenUrl = [&](const QString& key) {
        const QStringList p = key.split(':');
        return hosts.Url(role::kRakutenAuctionHost, "/item/" + p[1] + "/" + p[0] + "/" + p[2] + "/");
    };
    const auto rakutenAffiliate = [&](const QString& key) {
        return hosts.Url(role::kRakutenAffiliateRedirectHost,
                         "/hgc/" + hosts.Value(role::kMakerRakutenItemAffiliateId) + "/?pc=" +
                             QString::fromLatin1(QUrl::toPercentEncoding(rakutenUrl(key))));
    };

    // Scripts run in the pages of every session, so far.
    const auto pageCalls = [&] {
        quint64 n = 0;
        for (BrowserSession* b : {sessions.MainBrowser.get(), sessions.BiddingBrowser.get(),
                                  sessions.TestBrowser.get()})
            n += b->PageCalls();
        for (BrowserSession* b : sessions.AccountSessions()) n += b->PageCalls();
        return n;
    };
    // One set per printed row. The bid runs fill everything but plain, which the floor loop near
    // the end adds; a failed round adds to failures and to no vector of this set.
    struct Figures {
        std::vector<double> toSubmit, toReturn, plain, calls;
        int failures = 0;
    };
    // The task list holds one task: a bid of 1,500 yen on the item.
    const auto TheOnlyTask = [&](const QString& site, const QString& key) {
        BidTask t;
        t.Site = site;
        t.AuctionKey = key;
        t.Url[0] = site == "YAHOO" ? yahooUrl(key) : rakutenUrl(key);
        if (site == "RAKUTEN") t.Url[1] = rakutenAffiliate(key);
        t.BidPrice = YenToCurrency(1500);
        // Emptying the list first keeps the task at index 0, the index every engine call here
        // passes.
        ctx.tasks.Clear();
        ctx.tasks.AppendTask(t);
    };
    // Makes the same engine call twice: first with the pre-display message to bring up the item
    // page, then, after the login, with an empty message as the bid that is timed. Only the second
    // call lies between the clock readings.
    const auto run = [&](BidEngine& engine, const QString& site, const QString& key,
                         const QString& finalPath, Figures& f, bool warmUp) {
        TheOnlyTask(site, key);
        QString message = PreDisplayMessage();
        int state = 0;
        engine.Bid(0, message, state, false);
        engine.LoginAhead(0);
        // Lets a page load still under way finish, up to 20 seconds, so that it does not run into
        // the timed call.
        sessions.BiddingBrowser->WaitForPage(20000);
        // Drops the requests of the pre-display and the login, so the arrivals and the count of
        // final submissions below belong to the bid alone.
        sim.ClearRequests();
        message.clear();
        // Two clocks on purpose: the wall clock can be compared with the simulator's timestamps on
        // the same machine, while the elapsed timer gives the return time in fractions of a
        // millisecond.
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        stepClock.start();
        lastStepNs = 0;
        recordSteps = !warmUp;
        const quint64 callsBefore = pageCalls();
        const int result = engine.Bid(0, message, state, false);
        // Read before the script counts and the simulator queries, so their cost stays out of the
        // figure.
        const double back = timer.nsecsElapsed() / 1e6;
        const double calls = double(pageCalls() - callsBefore);
        recordSteps = false;
        const auto finals = sim.RequestsFor(finalPath);
        if (!warmUp) {
            for (const QJsonValue& v : sim.Requests()) {
                const QJsonObject request = v.toObject();
                QString path = request.value("path").toString();
                if (path.startsWith("/item/")) path = "/item/…"; // one row for every item

                // A path requested twice in one bid adds two samples to its row, so the count
                // printed beside it can exceed the number of rounds.
                auto it = std::find_if(arrivals.begin(), arrivals.end(),
                                       [&](const auto& a) { return a.first == path; });
                if (it == arrivals.end()) it = arrivals.insert(arrivals.end(), {path, {}});
                it->second.push_back(double(SimTimeMs(request) - start));
            }
        }
        // A round counts only if the engine reports 0 and the simulator saw exactly one final
        // submission; none or a second one is a failure. The check comes before the warm-up
        // return, so a failed warm-up shows in the failures column as well.
        if (result != 0 || finals.size() != 1) {
            ++f.failures;
            std::fprintf(stderr, "bid_bench: %s %s: result %d (%s)\n", qPrintable(site),
                         qPrintable(key), result, qPrintable(message));
            return;
        }
        if (warmUp) return;
        f.toSubmit.push_back(double(SimTimeMs(finals[0]) - start));
        f.toReturn.push_back(back);
        f.calls.push_back(calls);
    };

    // A bid prepared ahead on a page of its own, as the tour prepares each bid within the
    // pre-display window: at the moment only the final form is sent.
    EngineDeps pagesEnv = env;
    pagesEnv.bidPage = [&](const QString& account, const QString& task) -> ScriptedBrowser* {
        return sessions.BidPage(account, task);
    };
    pagesEnv.releaseBidPage = [&](const QString& task) { sessions.ReleaseBidPage(task); };
    YahooEngine yahooPrepared(pagesEnv);
    RakutenEngine rakutenPrepared(pagesEnv);
    const auto onFiber = RunOnFiber;
    // Prepares and bids in two separate fiber runs under the same key and times only the second.
    // Both lambdas write locals by reference that are read straight afterwards, so this relies on
    // RunOnFiber returning after the function has ended.
    const auto runPrepared = [&](BidEngine& engine, const QString& site, const QString& key,
                                 const QString& finalPath, Figures& f, bool warmUp) {
        TheOnlyTask(site, key);
        bool prepared = false;
        onFiber(key, [&] { prepared = engine.PrepareBid(0); });
        // Cleared after the preparation, so whatever the log holds at the end was sent by the bid
        // itself.
        sim.ClearRequests();
        QString message;
        int state = 0;
        // A start value other than 0, so a bid that never ran is counted as a failure.
        int result = -99;
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        QElapsedTimer timer;
        timer.start();
        const quint64 callsBefore = pageCalls();
        onFiber(key, [&] { result = engine.Bid(0, message, state, false); });
        const double back = timer.nsecsElapsed() / 1e6;
        const double calls = double(pageCalls() - callsBefore);
        // Outside the timed part and ahead of the check, so a failed round gives its page back
        // too.
        engine.ReleaseBidPage(key);
        const auto finals = sim.RequestsFor(finalPath);
        // Stricter than the run without preparation: the final form must be the only request of
        // any kind. A bid that had to load a page or log in again is a failure here, not a slow
        // sample.
        if (!prepared || result != 0 || finals.size() != 1 || sim.Requests().size() != 1) {
            ++f.failures;
            std::fprintf(stderr, "bid_bench: prepared %s: prepared %d, result %d, %lld requests (%s)\n",
                         qPrintable(key), int(prepared), result, qint64(sim.Requests().size()),
                         qPrintable(message));
            return;
        }
        if (warmUp) return;
        f.toSubmit.push_back(double(SimTimeMs(finals[0]) - start));
        f.toReturn.push_back(back);
        f.calls.push_back(calls);
    };

    // Empties both tables after printing, so the next site starts with fresh rows. Only the runs
    // without preparation fill them.
    const auto printSteps = [&](const char* site) {
        std::printf("%s: median time before each debug-log step (ms)\n", site);
        for (const auto& [line, ms] : steps)
            std::printf("  %8.1f  %s\n", Median(ms), qPrintable(QString(line).replace('\t', ' ')));
        steps.clear();
        std::printf("%s: median arrival of each request at the simulator after the call (ms)\n",
                    site);
        for (const auto& [path, ms] : arrivals)
            std::printf("  %8.1f  %s (%zu)\n", Median(ms), qPrintable(path), ms.size());
        arrivals.clear();
    };
    Figures y, r, yp, rp;
    // Warm-up (engine processes, the first login).
    run(yahoo, "YAHOO", QString("y%1").arg(700000000 + rounds), "/jp/config/placebid", y, true);
    for (int i = 0; i < rounds; ++i)
        run(yahoo, "YAHOO", QString("y%1").arg(700000000 + i), "/jp/config/placebid", y, false);
    printSteps("YAHOO");
    runPrepared(yahooPrepared, "YAHOO", QString("y%1").arg(710000000 + rounds),
                "/jp/config/placebid", yp, true);
    for (int i = 0; i < rounds; ++i)
        runPrepared(yahooPrepared, "YAHOO", QString("y%1").arg(710000000 + i),
                    "/jp/config/placebid", yp, false);
    runPrepared(rakutenPrepared, "RAKUTEN", QString("a:3%1:4%1").arg(1000000 + rounds),
                "/rms/bid/commit", rp, true);
    for (int i = 0; i < rounds; ++i)
        runPrepared(rakutenPrepared, "RAKUTEN", QString("a:3%1:4%1").arg(1000000 + i),
                    "/rms/bid/commit", rp, false);
    run(rakuten, "RAKUTEN", QString("a:1%1:2%1").arg(1000000 + rounds), "/rms/bid/commit", r, true);
    for (int i = 0; i < rounds; ++i)
        run(rakuten, "RAKUTEN", QString("a:1%1:2%1").arg(1000000 + i), "/rms/bid/commit", r, false);
    printSteps("RAKUTEN");

    // The floor: the same requests from a plain client (item page already shown, so the
    // Yahoo! sequence is the two form posts; Rakuten logs out and in on every bid).
    sim.Post("/_sim/scenario",
             QJsonDocument(QJsonObject{{"items", QJsonObject{{"yfloor", QJsonObject{{"price", 1000}, {"endsInSeconds", 36000}}},
                                                             {"a:1:2", QJsonObject{{"price", 1000}, {"endsInSeconds", 36000}}}}}})
                 .toJson());
    PlainClient plain(sim.Port());
    // Logs in outside the timed loop, as the engine's account is logged in ahead; the cookie stays
    // in the client's jar.
    plain.Post(hosts.Url(role::kYahooLoginHost, "/config/login"),
               Form({{"login", "bidder1"}, {"passwd", "secret"}}));
    const QString itemHost = hosts.Url(role::kYahooItemPageHost);
    const QString idHost = hosts.Url(role::kRakutenIdHost);
    const QString auction = hosts.Url(role::kRakutenAuctionHost);
    // The inner address is percent-encoded as a whole, so its own '?' and '=' remain part of the
    // R2 value.
    const QString logout =
        hosts.Url(role::kRakutenRedirectHost,
                  "/cow/?R2=" + QString::fromLatin1(QUrl::toPercentEncoding(
                                    idHost + "/rms/nid/vc?__event=logout")));
    // One timer is restarted for four sequences, giving each row of the table its own plain time:
    // Yahoo! in full and prepared, then Rakuten in full and prepared.
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        plain.Post(itemHost + "/jp/show/bidpreview", Form({{"aID", "yfloor"}, {"Bid", "1500"}}));
        plain.Post(itemHost + "/jp/config/placebid", Form({{"aID", "yfloor"}, {"Bid", "1500"}}));
        y.plain.push_back(t.nsecsElapsed() / 1e6);

        // A prepared bid sends the final form alone.
        t.restart();
        plain.Post(itemHost + "/jp/config/placebid", Form({{"aID", "yfloor"}, {"Bid", "1600"}}));
        yp.plain.push_back(t.nsecsElapsed() / 1e6);

        t.restart();
        plain.Get(logout);
        plain.Get(rakutenAffiliate("a:1:2"));
        plain.Post(auction + "/rms/bid/confirm",
                   Form({{"key", "a:1:2"}, {"bid_price", "1500"}, {"bid_units", "1"}}));
        // The rd field carries the bid form through the login. Its key is already encoded once and
        // Form encodes the whole value again, so the receiver's first decoding yields a form that
        // can be parsed in turn.
        plain.Post(idHost + "/rms/nid/login",
                   Form({{"u", "me@example.jp"}, {"p", "pw"},
                         {"rd", "key=a%3A1%3A2&bid_price=1500&bid_units=1"}}));
        plain.Post(auction + "/rms/bid/commit",
                   Form({{"key", "a:1:2"}, {"bid_price", "1500"}, {"bid_units", "1"}}));
        r.plain.push_back(t.nsecsElapsed() / 1e6);

        // A prepared bid presses the final button alone.
        t.restart();
        plain.Post(auction + "/rms/bid/commit",
                   Form({{"key", "a:1:2"}, {"bid_price", "1600"}, {"bid_units", "1"}}));
        rp.plain.push_back(t.nsecsElapsed() / 1e6);
    }

    // The browser's own floor on the bidding session: a one-line page from the simulator, the
    // same page from memory (no network: the engine's own cost of a new document), and one
    // script call into the page (a finder).
    std::vector<double> pageMs, memoryMs, callMs;
    {
        // Comes after all the bids because it navigates this session away from its item page.
        BrowserSession& b = *sessions.BiddingBrowser;
        const QString tiny = hosts.Url(role::kYahooItemPageHost, "/");
        // One pass more than the rounds: with 25 rounds it runs 26 times and the first pass is
        // thrown away.
        for (int i = 0; i < rounds + 1; ++i) {
            QElapsedTimer t;
            t.start();
            b.NavigatePlain(tiny);
            // Also needed for the next measurement: a late loadFinished from this page would
            // otherwise end the loop below too early.
            b.WaitForPage(20000);
            const double page = t.nsecsElapsed() / 1e6;
            t.restart();
            // A new loop per pass, connected before setHtml so the signal cannot be missed. Its
            // connection goes when it is destroyed, so later page loads do not reach an old loop.
            QEventLoop loaded;
            QObject::connect(b.Page(), &QWebEnginePage::loadFinished, &loaded, &QEventLoop::quit);
            b.Page()->setHtml("<html><body><p>1</p></body></html>", QUrl(tiny));
            loaded.exec();
            const double memory = t.nsecsElapsed() / 1e6;
            t.restart();
            // The page holds a single paragraph without a name, so nothing matches and the time is
            // that of the call itself.
            b.FindByName("none", 0);
            const double call = t.nsecsElapsed() / 1e6;
            if (i == 0) continue; // warm-up
            pageMs.push_back(page);
            memoryMs.push_back(memory);
            callMs.push_back(call);
        }
    }

    std::printf("bid_bench: %d bids per site, item page pre-displayed, account logged in ahead "
                "(Yahoo!; Rakuten's bid logs in anew), loopback\n",
                rounds);
    std::printf("%-22s %18s %18s %14s %10s %9s\n", "site", "call->final (ms)", "call->return (ms)",
                "plain (ms)", "ratio", "failures");
    // Pointers, so the sample vectors are not copied into the list.
    for (const auto& [name, f] : {std::pair<const char*, Figures*>{"YAHOO", &y},
                                  {"YAHOO, prepared ahead", &yp},
                                  {"RAKUTEN", &r},
                                  {"RAKUTEN, prepared ahead", &rp}}) {
        // Median gives 0 when there are no samples, hence the guard on the division below. The
        // ratio sets the time to the final submission against the whole plain sequence: 30 ms
        // against 2 ms prints 15.0.
        const double plainMs = Median(f->plain);
        std::printf("%-22s %18.1f %18.1f %14.2f %10.1f %9d\n", name, Median(f->toSubmit),
                    Median(f->toReturn), plainMs,
                    plainMs > 0 ? Median(f->toSubmit) / plainMs : 0.0, f->failures);
    }
    std::printf("scripts run in the pages per bid (median): YAHOO %.0f, prepared %.0f; RAKUTEN "
                "%.0f, prepared %.0f\n",
                Median(y.calls), Median(yp.calls), Median(r.calls), Median(rp.calls));
    std::printf("browser floor (medians): a one-line page from the simulator %.2f ms, the same "
                "page from memory %.2f ms, one script call %.3f ms\n",
                Median(pageMs), Median(memoryMs), Median(callMs));
    return 0;
}
