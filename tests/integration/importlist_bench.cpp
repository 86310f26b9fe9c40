// Importing a watch list of ITEMS auctions (pages of 50) on the real browser session against
// the site simulator process, as the import window does: the login on the way, every page
// loaded and harvested, every auction looked up through the web service and registered; then
// the same list again (every auction already a task: the pages only). For both sites. The
// deliberate spacing of web-service calls (1100 ms Yahoo!, 1500 ms Rakuten) is left out: the
// limiter's waits are counted and summed, not slept.
//   importlist_sim_bench [ITEMS]   (default 200)
#include "EngineFixture.h"
#include "io/ImportSources.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <unistd.h>

using namespace qv;
using namespace qvtest;
using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const int items = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    EngineWorld w;
    if (!w.started) {
        std::fprintf(stderr, "importlist_bench: %s\n", qPrintable(w.error));
        return 1;
    }
    // The web-service call spacing is counted, not waited.
    qint64 waits = 0, waitMs = 0;
    w.LookUpThroughSimulator([&](qint64 ms) {
        ++waits;
        waitMs += ms;
    });
    std::unique_ptr<BrowserSession> browser = w.sessions->CreateSession();
    w.ctx.settings.yahooEmail = u"bench"_s;
    w.ctx.settings.yahooPassword = u"bench-pw"_s;
    w.ctx.settings.rakutenEmail = u"bench@example.jp"_s;
    w.ctx.settings.rakutenPassword = u"bench-pw"_s;

    QVariantMap scenarioItems;
    QVariantList yahoo, rakuten;
    for (int i = 0; i < items; ++i) {
        const QString y = QStringLiteral("x%1").arg(600000000 + i);
        const QString r = QStringLiteral("a:3000%1:4000%1").arg(i, 4, 10, QLatin1Char('0'));
        scenarioItems.insert(y, QVariantMap{{"title", QStringLiteral("ベンチ品 %1").arg(i)},
                                            {"price", 1000 + i},
                                            {"endsInSeconds", 7200 + i}});
        scenarioItems.insert(r, QVariantMap{{"title", QStringLiteral("楽天ベンチ品 %1").arg(i)},
                                            {"price", 2000 + i},
                                            {"endsInSeconds", 7200 + i}});
        yahoo << y;
        rakuten << r;
    }
    w.Scenario(QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{"bench", "bench-pw"}}},
                                  {"RAKUTEN", QVariantMap{{"bench@example.jp", "bench-pw"}}}}},
         {"items", scenarioItems},
         {"pageSize", 50},
         {"watchLists", QVariantMap{{"YAHOO", yahoo}, {"RAKUTEN", rakuten}}}}));

    HeadlessImportWindow window;
    window.options.limit = items * 2;
    window.options.confirmByPage = 0;
    const int pages = (items + 49) / 50;
    std::printf("importlist_bench: watch lists of %d auctions (%d pages of 50), real browser "
                "session, simulator process on loopback via the proxy\n",
                items, pages);
    std::printf("%-44s %10s %12s %9s %9s\n", "run", "total ms", "per item ms", "requests",
                "tasks");
    bool ok = true;
    for (const ImportSource source : {ImportSource::YahooWatchList, ImportSource::RakutenWatchList}) {
        const char* name = source == ImportSource::YahooWatchList ? "Yahoo!" : "Rakuten";
        for (int pass = 0; pass < 2; ++pass) {
            const int before = w.ctx.tasks.Count();
            w.sim.ClearRequests();
            waits = waitMs = 0;
            window.runningImportCount = 0;
            window.console.clear();
            QElapsedTimer t;
            t.start();
            ImportSourceRequest request;
            request.source = source;
            RunImportSource(w.ctx, window, *browser, request);
            const double ms = double(t.nsecsElapsed()) / 1e6;
            const qsizetype requests = w.sim.Requests().size();
            const QString label = QStringLiteral("%1 %2").arg(QString::fromLatin1(name),
                                                                pass == 0
                                                                    ? u"first import (login, look-ups)"_s
                                                                    : u"again (all already tasks)"_s);
            std::printf("%-44s %10.1f %12.3f %9lld %9d\n", qPrintable(label), ms, ms / items,
                        static_cast<long long>(requests), w.ctx.tasks.Count() - before);
            if (pass == 0)
                std::printf("  call spacing left out: %lld waits, %lld ms in all\n",
                            static_cast<long long>(waits), static_cast<long long>(waitMs));
            if (w.ctx.tasks.Count() - before != (pass == 0 ? items : 0)) ok = false;
        }
    }
    if (!ok) {
        std::fprintf(stderr, "importlist_bench: unexpected result\n");
        return 1;
    }
    return 0;
}
