// Importing a task-list CSV file of ROWS rows (three Yahoo! auctions to one Rakuten auction)
// against the site simulator run in this process on a loopback port, reached through the proxy
// setting as the program reaches the sites:
//   a fresh import into an empty list (every row looked up and registered),
//   the same file again (every auction already a task: the rows are only applied),
//   a file whose every row is broken (eight error-log lines per row),
// with the time of the row checks alone. The deliberate spacing of web-service calls (1100 /
// 1500 ms per call) is left out: the limiter's waits are counted, not slept.
//   csvimport_bench [ROWS]   (default 1000)
#include "SimServer.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "io/TaskCsv.h"
#include "io/TaskImport.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "util/Clock.h"
#include "util/Codec.h"
#include "web/PageFetcher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace qv;
using namespace Qt::Literals::StringLiterals;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;

    SystemClock clock;
    sim::SimServer server(clock);
    if (!server.Listen(QHostAddress::LocalHost, 0)) {
        std::fprintf(stderr, "csvimport_bench: the simulator cannot listen\n");
        return 1;
    }
    server.SetLimits([] {
        sim::SimLimits l;
        l.maxLogEntries = 100000;
        return l;
    }());

    // The scenario and the file: row i is auction i.
    QJsonObject items;
    QString csv = TaskCsvHeader(false).join(u',') + u"\r\n"_s;
    for (int i = 0; i < rows; ++i) {
        const bool rakuten = i % 4 == 3;
        const QString key = rakuten ? QStringLiteral("a:%1:%2").arg(10000000 + i).arg(20000000 + i)
                                    : QStringLiteral("x%1").arg(500000000 + i);
        const QString url =
            rakuten ? QStringLiteral("http://auction.rakuten.co.jp/item/%1/a/%2/")
                          .arg(10000000 + i)
                          .arg(20000000 + i)
                    : u"http://page.auctions.yahoo.co.jp/jp/auction/"_s + key;
        items.insert(key, QJsonObject{{"title", QStringLiteral("ベンチ商品 %1").arg(i)},
                                      {"price", 1000 + i},
                                      {"bids", i % 5},
                                      {"quantity", 1 + i % 3},
                                      {"endsInSeconds", 3600 + 60 * i}});
        csv += QStringLiteral("%1,○,,,,,%2,%3,%4,○,×,×,%5\r\n")
                   .arg(i)
                   .arg(i % 10 == 0 ? 500 : 5000 + i) // every tenth below the lowest bid
                   .arg(10 + i % 50)
                   .arg(i % 2 ? u"[1]"_s : u"1"_s)
                   .arg(url);
    }
    server.Scenario().SetStart(QJsonObject{{"items", items}});
    const QString file = dir.filePath(u"bench.csv"_s);
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(ToShiftJis(csv));
    }

    HeadlessHost host;
    AppContext ctx(clock, host);
    ctx.startup.dataFolder = dir.path();
    ctx.siteHosts.SetScheme(u"DEFAULT"_s, u"http"_s);
    ctx.settings.proxy = QStringLiteral("127.0.0.1:%1").arg(server.Port());
    ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
    ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    qint64 spacingWaits = 0, spacingMs = 0;
    ApiCallLimiter::Options o;
    o.sleepMs = [&](qint64 ms) {
        ++spacingWaits;
        spacingMs += ms;
    };
    ctx.apiLimiter.Configure(o);
    ctx.webApi = std::make_unique<WebApiClient>(*ctx.fetcher, ctx.siteHosts, ctx.apiLimiter,
                                                ctx.clock, WebApiCredentials::FromHosts(ctx.siteHosts));

    // The row checks alone (reading the file included).
    QElapsedTimer t;
    t.start();
    {
        clsFile f;
        const CsvTable table = f.OpenReadArrayCSV(file);
        CsvErrorLog log(CsvErrorLogPath(ctx));
        const auto checked = CheckImportRows(table, ctx.siteHosts, log);
        if (int(checked.size()) != rows) return 1;
    }
    const double checkMs = double(t.nsecsElapsed()) / 1e6;

    HeadlessImportWindow window;
    window.options.limit = rows;
    window.options.adjustBidPrice = 1;
    t.restart();
    const CsvImportResult first = TaskList_Import(ctx, window, file);
    const double firstMs = double(t.nsecsElapsed()) / 1e6;
    const qsizetype requests = server.RequestLog().size();
    const qint64 firstWaits = spacingWaits, firstWaitMs = spacingMs;

    window.runningImportCount = 0;
    window.console.clear();
    server.ClearRequestLog();
    t.restart();
    const CsvImportResult second = TaskList_Import(ctx, window, file);
    const double secondMs = double(t.nsecsElapsed()) / 1e6;

    // A file whose every row is broken in all eight checked columns (a wrong file chosen).
    QString broken = TaskCsvHeader(false).join(u',') + u"\r\n"_s;
    for (int i = 0; i < rows; ++i) broken += QStringLiteral("%1,,,,,,,,,,,,\r\n").arg(i);
    const QString brokenFile = dir.filePath(u"broken.csv"_s);
    {
        QFile f(brokenFile);
        if (!f.open(QIODevice::WriteOnly)) return 1;
        f.write(ToShiftJis(broken));
    }
    t.restart();
    const CsvImportResult third = TaskList_Import(ctx, window, brokenFile);
    const double brokenMs = double(t.nsecsElapsed()) / 1e6;
    const qint64 logBytes = QFileInfo(CsvErrorLogPath(ctx)).size();

    std::printf("csvimport_bench: %d rows (%d Yahoo!, %d Rakuten), simulator in-process on "
                "loopback, via the proxy\n",
                rows, rows - rows / 4, rows / 4);
    std::printf("%-44s %10s %12s %9s\n", "run", "total ms", "per row ms", "requests");
    std::printf("%-44s %10.1f %12.3f %9d\n", "row checks only (file read, 13 columns)", checkMs,
                checkMs / rows, 0);
    std::printf("%-44s %10.1f %12.3f %9lld\n", "import into an empty list (look-ups)", firstMs,
                firstMs / rows, static_cast<long long>(requests));
    std::printf("%-44s %10.1f %12.3f %9lld\n", "same file again (all tasks known)", secondMs,
                secondMs / rows, static_cast<long long>(server.RequestLog().size()));
    std::printf("%-44s %10.1f %12.3f %9d\n", "every row broken (8 log lines each)", brokenMs,
                brokenMs / rows, 0);
    std::printf("error log: %lld bytes\n", static_cast<long long>(logBytes));
    std::printf("registered %d, tasks %d; call spacing left out: %lld waits, %lld ms in all\n",
                first.registered, ctx.tasks.Count(), static_cast<long long>(firstWaits),
                static_cast<long long>(firstWaitMs));
    if (first.registered != rows || first.hadErrors || second.registered != 0 ||
        ctx.tasks.Count() != rows || !third.hadErrors || third.registered != 0) {
        std::fprintf(stderr, "csvimport_bench: unexpected result\n");
        return 1;
    }
    return 0;
}
