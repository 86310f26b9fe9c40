// Cost of the tour.
//  1. One TourStep over TASKS tasks (default 10000) with the refresh and the engines as
//     no-ops: the remaining-time pass, the pre-display scan and the refresh pass's search,
//     median of STEPS steps (default 1000), each one second after the previous one on a
//     manual clock.
//  2. A full refresh pass over N tasks (default 200) against the site simulator run in this
//     process on a loopback port, reached through the proxy setting as the program reaches the
//     sites: the tour refreshes one task per step with the program's own RefreshTask; the
//     deliberate spacing of web-service calls is counted, not slept.
//   tour_bench [TASKS [STEPS [N]]]
#include "BenchFigures.h"
#include "SimServer.h"
#include "app/AppContext.h"
#include "app/TourDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/BidEngine.h"
#include "sites/WebApi.h"
#include "tour/Tour.h"
#include "util/Clock.h"
#include "util/TimeZone.h"
#include "web/PageFetcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

// The window as the tour sees it, doing nothing (the grid's drawing is not measured).
class NullWindow final : public HeadlessTourWindow {
public:
    void SetRemainingTimeText(int, const QString&) override {}
    void SetStatePicture(int, int) override {}
};

class NullEngine final : public BidEngine {
public:
    NullEngine() : BidEngine(EngineDeps{}) {}
    QString SiteId() const override { return QStringLiteral("YAHOO"); }
    int Bid(int, QString&, int&, bool) override { return kBidPlaced; }
    bool Login(LoginMode, const QString&, const QString&, QString*) override { return true; }
};

using qvbench::Figures;
using qvbench::Summarise;

BidTask MakeTask(int i, const QDateTime& now, qint64 endsIn) {
    BidTask t;
    t.Site = QStringLiteral("YAHOO");
    t.AuctionKey = QStringLiteral("x%1").arg(600000000 + i);
    t.Title = QStringLiteral("ベンチ商品 %1").arg(i);
    t.Url[0] = QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/") + t.AuctionKey;
    t.Url[1] = t.Url[0];
    t.EndTime = now.addSecs(endsIn);
    t.BidTime = 15;
    t.BidPrice = YenToCurrency(1000);
    t.Alarm = false;
    return t;
}

int StepCost(int taskCount, int steps) {
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    NullWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    HeadlessKeepAwake awake;
    NullEngine engine;
    int refreshes = 0;
    TourDeps deps = MakeTourDeps(
        ctx, window, tray, sound, &awake, [&](const QString&) { return &engine; }, nullptr,
        nullptr, nullptr, [] { return 1; });
    deps.refreshTask = [&](int) { ++refreshes; };
    Tour tour(deps);
    // Ends spread from two hours to a month ahead: every refresh interval occurs.
    for (int i = 0; i < taskCount; ++i)
        ctx.tasks.AppendTask(MakeTask(i, clock.Now(), 7200 + qint64(i) * 2592000 / taskCount));
    if (!tour.StartTour(false)) return 1;
    std::vector<double> ms;
    ms.reserve(size_t(steps));
    for (int s = 0; s < steps; ++s) {
        clock.AdvanceMs(1000);
        QElapsedTimer t;
        t.start();
        tour.TourStep();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    const Figures f = Summarise(ms);
    std::printf("TourStep over %d tasks, no site calls, %d steps:\n", taskCount, steps);
    std::printf("  median %.3f ms, mean %.3f ms, min %.3f ms, max %.3f ms; %d refreshes "
                "handed out (one per step)\n",
                f.medianMs, f.meanMs, f.minMs, f.maxMs, refreshes);
    return tour.IsRunning() ? 0 : 1;
}

int RefreshPass(int n) {
    ManualClock clock(QDateTime::currentDateTime());
    sim::SimServer server(clock);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "tour_bench: the simulator cannot listen\n");
        return 1;
    }
    QJsonObject items;
    for (int i = 0; i < n; ++i)
        items.insert(QStringLiteral("x%1").arg(600000000 + i),
                     QJsonObject{{"title", QStringLiteral("ベンチ商品 %1").arg(i)},
                                 {"price", 1000 + i},
                                 {"bids", i % 7},
                                 {"endsInSeconds", 86400 + i}});
    server.Scenario().SetStart(QJsonObject{{"items", items}});

    HeadlessHost host;
    AppContext ctx(clock, host);
    ctx.siteHosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    ctx.settings.proxy = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
    ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    qint64 spacingWaits = 0;
    ApiCallLimiter::Options o;
    o.sleepMs = [&](qint64) { ++spacingWaits; };
    ctx.apiLimiter.Configure(o);
    ctx.webApi = std::make_unique<WebApiClient>(*ctx.fetcher, ctx.siteHosts, ctx.apiLimiter, ctx.clock,
                                                WebApiCredentials::FromHosts(ctx.siteHosts));
    NullWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    NullEngine engine;
    TourDeps deps = MakeTourDeps(
        ctx, window, tray, sound, nullptr, [&](const QString&) { return &engine; }, nullptr,
        nullptr, nullptr, [] { return 1; });
    std::vector<int> order;
    const auto realRefresh = deps.refreshTask;
    std::vector<double> ms;
    deps.refreshTask = [&](int i) {
        QElapsedTimer t;
        t.start();
        realRefresh(i);
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
        order.push_back(i);
    };
    Tour tour(deps);
    for (int i = 0; i < n; ++i) {
        BidTask t = MakeTask(i, clock.Now(), 3600); // the site knows better: 86400 + i
        ctx.tasks.AppendTask(t);
    }
    if (!tour.StartTour(false)) return 1;
    server.ClearRequestLog();
    QElapsedTimer whole;
    whole.start();
    for (int s = 0; s < n; ++s) {
        clock.AdvanceMs(1000);
        tour.TourStep();
    }
    const double wholeMs = double(whole.nsecsElapsed()) / 1e6;
    int updated = 0;
    for (int i = 0; i < n; ++i)
        if (ctx.tasks.at(i).EndTime > clock.Now().addSecs(20000) && ctx.tasks.at(i).CurrentPrice > 0)
            ++updated;
    bool inOrder = int(order.size()) == n;
    for (int i = 0; inOrder && i < n; ++i) inOrder = order[size_t(i)] == i;
    const Figures f = Summarise(ms.empty() ? std::vector<double>{0} : ms);
    std::printf("Refresh pass over %d tasks against the simulator (in-process, loopback):\n", n);
    std::printf("  %d steps in %.0f ms; per refresh median %.2f ms, mean %.2f ms, min %.2f ms, "
                "max %.2f ms\n",
                n, wholeMs, f.medianMs, f.meanMs, f.minMs, f.maxMs);
    std::printf("  %d of %d tasks updated from the site, in list order: %s; %lld requests; "
                "call spacing left out: %lld waits\n",
                updated, n, inOrder ? "yes" : "no",
                static_cast<long long>(server.RequestLog().size()),
                static_cast<long long>(spacingWaits));
    return updated == n && inOrder ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone(); // as the program does: the zone is read once, not at every conversion
    QCoreApplication app(argc, argv);
    const int tasks = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int steps = argc > 2 ? std::max(1, atoi(argv[2])) : 1000;
    const int n = argc > 3 ? std::max(1, atoi(argv[3])) : 200;
    int rc = StepCost(tasks, steps);
    rc |= RefreshPass(n);
    return rc;
}
