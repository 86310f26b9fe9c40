// The start-up refresh of TASKS Yahoo! tasks (default 10,000) against the site simulator, run as
// a process of its own and reached through the proxy setting as the program reaches the sites:
// the program's RefreshTask(ctx, -1, true) (the splash lines go to the headless host), with the
// program's call spacing of web-service calls (its waits are counted and reported). Against it
// the plain-HTTP floor: the same requests (each task's requests as the simulator received them
// for one task, with the auction key of every task) made one after another with a plain
// QNetworkAccessManager through the same proxy. Median of ROUNDS rounds (default 3).
//   startrefresh_bench [TASKS [ROUNDS]]
#include "../tests/integration/SimPeer.h"
#include "BenchFigures.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "app/Registration.h"
#include "util/Clock.h"
#include "util/File.h"
#include "util/TimeZone.h"
#include "web/PageFetcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <cstdio>
#include <vector>

using namespace qv;

namespace {

// Number i gives x710000000 + i, so Key(9999) is x710009999. The scenario, the tasks and the
// replayed requests all build their keys here and so agree on them. With nine digits throughout,
// no key is contained in another, which the search for a single task's requests in main relies on.
QString Key(int i) {
    return QStringLiteral("x%1").arg(710000000 + i);
}

// The end time is deliberately wrong, one hour ahead, and CurrentPrice is not set. Main recognises
// a refreshed task by these two fields, so a value here that already looked like the site's would
// hide a failed read.
BidTask MakeTask(int i, const QDateTime& now) {
    BidTask t;
    t.Site = QStringLiteral("YAHOO");
    t.AuctionKey = Key(i);
    t.Title = QStringLiteral("ベンチ商品 %1").arg(i);
    t.Url[0] = QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/") + t.AuctionKey;
    t.Url[1] = t.Url[0];
    t.EndTime = now.addSecs(3600); // the site knows better
    t.BidTime = 15;
    t.BidPrice = YenToCurrency(5000);
    t.State = TaskState::Watching;
    return t;
}

// One request of a single task, taken from the simulator's log in main and sent again by Replay
// for each task number.
struct Template {
    QByteArray method;
    QString url; // with %KEY% for the auction key
    QByteArray body;
};

// One request after another, as a plain client makes them; false when one failed.
bool Replay(QNetworkAccessManager& nam, const std::vector<Template>& perTask, int tasks,
            qint64* made) {
    bool ok = true;
    for (int i = 0; i < tasks; ++i) {
        for (const Template& t : perTask) {
            // QString::replace changes the string it is called on, so a copy is filled in and the
            // template keeps its placeholder for the next task.
            QNetworkRequest request{QUrl(QString(t.url).replace(QStringLiteral("%KEY%"), Key(i)))};
            QNetworkReply* reply = t.method == "GET" ? nam.get(request)
                                                      : nam.sendCustomRequest(request, t.method, t.body);
            QEventLoop loop;
            QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
            // A reply that has already finished will not signal again, and waiting for it would
            // then never end.
            if (!reply->isFinished()) loop.exec();
            const QByteArray body = reply->readAll();
            // An empty body counts as a failure too. A failure does not stop the loop, so the
            // floor still covers the full number of requests.
            ok = ok && reply->error() == QNetworkReply::NoError && !body.isEmpty();
            // The manager would otherwise keep each reply until its own end, which adds up over
            // thousands of tasks.
            reply->deleteLater();
            ++*made;
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    // Text that atoi cannot read gives 0, which is raised to 2 tasks here and to 1 round below, so
    // the summaries have at least one figure.
    const int n = argc > 1 ? std::max(2, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 3;

    // mkdtemp writes the final name over the X characters, so this has to be a writable array, and
    // root points into it.
    char tmpl[] = "/tmp/startrefresh_bench.XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root) return 1;
    const QString home = QString::fromLocal8Bit(root);
    // Both the tasks' first end times and the later check for updated tasks count from this one
    // moment.
    const QDateTime start = QDateTime::currentDateTime();
    QJsonObject items;
    // Prices run from 1000 to 1499 and are never 0, so a price above 0 in a task shows that the
    // site's answer arrived. The end times lie a day or more ahead, one second apart.
    for (int i = 0; i < n; ++i)
        items.insert(Key(i), QJsonObject{{"title", QStringLiteral("ベンチ商品 %1").arg(i)},
                                         {"price", 1000 + i % 500},
                                         {"bids", i % 7},
                                         {"endsInSeconds", 86400 + i}});
    QFile scenario(home + "/scenario.json");
    if (!scenario.open(QIODevice::WriteOnly)) return 1;
    scenario.write(QJsonDocument(QJsonObject{{"items", items}}).toJson());
    // Closing writes out what is still buffered; the simulator is another process and reads the
    // file by name.
    scenario.close();
    qvtest::SimPeer sim;
    QString error;
    if (!sim.Start(&error, {QStringLiteral("--scenario"), scenario.fileName()})) {
        std::fprintf(stderr, "startrefresh_bench: %s\n", qPrintable(error));
        return 1;
    }

    SystemClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    ctx.siteHosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    ctx.settings.proxy = sim.ProxySetting();
    ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
    ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    qint64 spacingWaits = 0, spacingMs = 0;
    ApiCallLimiter::Options o;
    o.markerFolder = home + "/Interval";
    QDir().mkpath(o.markerFolder);
    o.instanceCount = [] { return 1; };
    // The wait really takes place, so spacingMs is contained in the measured refresh time. The
    // floor has no such waits, and the printed figure helps to explain the difference between the
    // two.
    o.sleepMs = [&](qint64 ms) { // the program's own wait, counted
        ++spacingWaits;
        spacingMs += ms;
        WaitMs(int(ms));
    };
    ctx.apiLimiter.Configure(o);
    // Created last because it is handed the fetcher, hosts and limiter prepared above.
    ctx.webApi = std::make_unique<WebApiClient>(*ctx.fetcher, ctx.siteHosts, ctx.apiLimiter, ctx.clock,
                                                WebApiCredentials::FromHosts(ctx.siteHosts));

    std::vector<double> refreshMs, floorMs;
    std::vector<Template> perTask;
    qint64 floorRequests = 0;
    bool allOk = true;
    for (int r = 0; r < rounds; ++r) {
        // Every round starts from fresh tasks. Those of the round before already carry the site's
        // end times and prices and would count as updated without being read.
        ctx.tasks.Tasks().clear();
        for (int i = 0; i < n; ++i) ctx.tasks.AppendTask(MakeTask(i, start));
        sim.ClearRequests();
        spacingWaits = spacingMs = 0;
        QElapsedTimer t;
        t.start();
        const bool read = RefreshTask(ctx, -1, true);
        refreshMs.push_back(double(t.nsecsElapsed()) / 1e6);
        int updated = 0;
        // The limit of 80000 seconds lies between the 3600 a task starts with and the 86400 + i of
        // the scenario, so only an end time from the site passes it.
        for (int i = 0; i < n; ++i)
            if (ctx.tasks.at(i).EndTime > start.addSecs(80000) && ctx.tasks.at(i).CurrentPrice > 0)
                ++updated;
        if (!read || updated != n) allOk = false;
        std::printf("round %d: refresh %.0f ms, %d of %d tasks updated from the site, %lld "
                    "spacing waits (%lld ms)\n",
                    r + 1, refreshMs.back(), updated, n, static_cast<long long>(spacingWaits),
                    static_cast<long long>(spacingMs));
        std::fflush(stdout);
        const qsizetype logged = sim.Requests().size();
        std::printf("  the simulator logged %lld requests (it keeps the newest 5000)\n",
                    static_cast<long long>(logged));
        // The first round's requests are kept for the later rounds, so every floor is measured
        // with the same ones.
        if (perTask.empty()) {
            // The last task's requests (the log keeps the newest), its key made a placeholder.
            const QString key = Key(n - 1);
            for (const QJsonValue& v : sim.Requests()) {
                const QJsonObject q = v.toObject();
                const QString target = q.value("target").toString();
                // Requests whose target does not name this task, such as those of its neighbours
                // in the log, are left out.
                if (!target.contains(key)) continue;
                // A target logged as a bare path gets its host put in front, because Replay needs
                // a full address; an absolute one is used unchanged.
                const QString url = target.startsWith(QLatin1Char('/'))
                                        ? QStringLiteral("http://") + q.value("host").toString() + target
                                        : target;
                // With 10000 tasks, x710009999 in the address becomes %KEY%, and Replay turns that
                // into x710000003 for task 3.
                perTask.push_back({q.value("method").toString().toLatin1(),
                                   QString(url).replace(key, QStringLiteral("%KEY%")),
                                   q.value("body").toString().toLatin1()});
            }
            for (const Template& p : perTask)
                std::printf("  per task: %s %s\n", p.method.constData(), qPrintable(p.url));
        }
        // A new manager for each round starts without connections left open by the previous one.
        QNetworkAccessManager nam;
        nam.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), sim.Port()));
        floorRequests = 0;
        QElapsedTimer f;
        f.start();
        // Two templates and 10000 tasks, for example, make 20000 requests.
        if (!Replay(nam, perTask, n, &floorRequests)) allOk = false;
        floorMs.push_back(double(f.nsecsElapsed()) / 1e6);
        std::printf("round %d: plain-HTTP floor %.0f ms (%lld requests)\n", r + 1, floorMs.back(),
                    static_cast<long long>(floorRequests));
        std::fflush(stdout);
    }
    const qvbench::Figures rf = qvbench::Summarise(refreshMs);
    const qvbench::Figures ff = qvbench::Summarise(floorMs);
    std::printf("\nstart-up refresh of %d tasks against the simulator (own process, loopback, "
                "through the proxy), %d rounds:\n",
                n, rounds);
    std::printf("  the program's refresh: median %.0f ms (%.2f ms a task), min %.0f, max %.0f\n",
                rf.medianMs, rf.medianMs / n, rf.minMs, rf.maxMs);
    std::printf("  plain-HTTP floor (%zu request(s) a task, one after another): median %.0f ms "
                "(%.2f ms a task), min %.0f, max %.0f\n",
                perTask.size(), ff.medianMs, ff.medianMs / n, ff.minMs, ff.maxMs);
    // The divisor is at least 1 ms, so a floor near zero cannot blow up the ratio: 300 ms against
    // 0.5 ms prints 300.00x.
    std::printf("  refresh / floor: %.2fx%s\n", rf.medianMs / std::max(1.0, ff.medianMs),
                allOk ? "" : "   (SOME READS OR REQUESTS FAILED)");
    // The simulator was started with a file from this folder, so it is stopped before the folder
    // is removed.
    sim.Stop();
    QDir(home).removeRecursively();
    return allOk ? 0 : 1;
}
