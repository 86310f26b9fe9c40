// Time to read one auction item against the site simulator (run in this process on a loopback
// port, reached through the proxy setting as the program reaches the sites):
//   Yahoo! by the web service (version 2, then the remaining-time service),
//   Yahoo! by the item page (page, automatic-extension check, remaining-time service),
//   Rakuten (item-code search, then the item page).
// The deliberate spacing of web-service calls (1100 / 1500 ms) is left out: the limiter's waits
// are counted, not slept.
//   item_bench [ROUNDS]   (default 50)
#include "BenchFigures.h"
#include "SimServer.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/RakutenItem.h"
#include "sites/WebApi.h"
#include "sites/YahooItem.h"
#include "util/Clock.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace qv;

namespace {

using qvbench::Figures;
using qvbench::Measure;

} // namespace

// Each reader goes through the same three stages: one untimed read, one read whose requests are
// counted, then the timed rounds. The readers share one fetcher, one limiter and one result slot,
// so the rows are measured in turn, never side by side.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least one round is needed, because the figures take the first and last of the sorted
    // timings. A word that is no number gives 0 from atoi and so runs 1 round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 50;

    SystemClock clock;
    sim::SimServer server(clock);
    // Port 0 lets the system pick a free port; the proxy setting below takes the real one from
    // server.Port().
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "item_bench: the simulator cannot listen\n");
        return 1;
    }
    // The result checks below depend on these values: autoExtension for the Yahoo! page read,
    // quantity 2 for the Rakuten read. Change them together.
    server.Scenario().SetStart(
        QJsonDocument::fromJson(R"({"items": {
            "x500000001": {"title": "ベンチ商品", "price": 12000, "bids": 8,
                           "endsInSeconds": 86400, "autoExtension": true},
            "a:12345678:87654321": {"title": "ベンチ商品R", "price": 3400, "bids": 2,
                           "quantity": 2, "endsInSeconds": 86400}}})")
            .object());

    HeadlessHost host;
    AppContext ctx(clock, host);
    SiteHosts hosts;
    hosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    PageFetcher fetcher(&ctx.cookieJar);
    fetcher.SetProxySetting(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    ApiCallLimiter limiter(clock);
    ApiCallLimiter::Options o;
    qint64 spacingWaits = 0, spacingMs = 0;
    // Returning at once keeps the spacing out of the timings, while the two sums still show how
    // much was asked for.
    o.sleepMs = [&](qint64 ms) {
        ++spacingWaits;
        spacingMs += ms;
    };
    limiter.Configure(o);
    WebApiClient api(fetcher, hosts, limiter, clock, WebApiCredentials::FromHosts(hosts));
    ItemReaderDeps env{fetcher, hosts, clock, &ctx.console};
    env.fetchYahooApi = [&](int v, const QString& id) { return api.FetchYahooItem(v, id); };
    // The status is fetched straight after the search, so that it belongs to this call and not to
    // a later one.
    env.searchRakuten = [&](const QString& key) {
        RakutenSearchResult r;
        r.items = api.RakutenItemCodeSearch(key);
        r.status = api.LastRakutenStatus();
        return r;
    };

    const QString yahooUrl = QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/x500000001");
    bool ok = true;
    ItemInfo slot;
    // Clearing the log first makes its size the count for this single read. The read's own result
    // is dropped here; only the timed rounds can clear ok.
    const auto requestsPerRead = [&](const std::function<bool()>& read) {
        server.ClearRequestLog();
        read();
        return server.RequestLog().size();
    };
    const std::function<bool()> yahooApi = [&] {
        ReadYahooItem(env, slot, QStringLiteral("x500000001"), yahooUrl);
        return !slot.IsEmpty() && !slot.FromPage;
    };
    // No item id is passed, only the URL. FromPage must then be set, so a read answered by the web
    // service counts as a failure instead of passing for a page timing.
    const std::function<bool()> yahooPage = [&] {
        ReadYahooItem(env, slot, QString(), yahooUrl);
        return !slot.IsEmpty() && slot.FromPage && slot.AutoExtension;
    };
    const std::function<bool()> rakuten = [&] {
        ReadRakutenItem(env, slot, QStringLiteral("a:12345678:87654321"));
        return !slot.IsEmpty() && slot.Quantity == 2;
    };
    // The pointers refer to the function objects above, which must outlive the table.
    struct Run {
        const char* name;
        const std::function<bool()>* read;
    };
    const Run runs[] = {{"Yahoo! item, web service v2", &yahooApi},
                        {"Yahoo! item, item page", &yahooPage},
                        {"Rakuten item", &rakuten}};
    std::printf("item_bench: %d rounds each, simulator in-process on loopback, via the proxy\n",
                rounds);
    std::printf("%-30s %9s %9s %9s %9s %9s\n", "read", "median ms", "mean ms", "min ms", "max ms",
                "requests");
    for (const Run& r : runs) {
        (*r.read)(); // warm-up: connections, nkf, code tables
        // Counted apart from the timed rounds, since clearing the log inside them would add to the
        // timings.
        const qsizetype requests = requestsPerRead(*r.read);
        const Figures f = Measure(rounds, *r.read, &ok);
        // With 50 rounds the median is element 25 of the sorted timings, the 26th smallest.
        std::printf("%-30s %9.2f %9.2f %9.2f %9.2f %9lld\n", r.name, f.medianMs, f.meanMs, f.minMs,
                    f.maxMs, static_cast<long long>(requests));
    }
    // The totals span all three readers and include the untimed reads: 52 reads per reader with 50
    // rounds.
    std::printf("call spacing left out: %lld waits, %lld ms in all\n",
                static_cast<long long>(spacingWaits), static_cast<long long>(spacingMs));
    // Tested after the table is printed, so the figures can still be seen when the exit code
    // reports a failure.
    if (!ok) {
        std::fprintf(stderr, "item_bench: a read gave an unexpected result\n");
        return 1;
    }
    return 0;
}
