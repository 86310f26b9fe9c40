// Test helper: one "instance" of the program that calls a site's web service through the
// call-interval limiter in MULTI mode, so that tests can run several real processes against
// one marker folder and the site simulator.
//
//   apicall_helper --folder DIR --proxy HOST:PORT --site RAKUTEN|YAHOO --key KEY
//                  [--calls N] [--go FILE] [--hold]
//
// Prints "READY <pid>", waits until FILE exists (when --go is given), then for each call one
// line "CALL <request tick> <granted tick> <end tick> <status>". With --hold it only takes its
// turn (BeginApiCall), prints "HOLDING <request tick>" and then waits to be killed.
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "util/Clock.h"
#include "util/File.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cstdio>

using namespace qv;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&args](const QString& name, const QString& fallback = QString()) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args.at(at + 1) : fallback;
    };
    const QString site = value(QStringLiteral("--site"), QStringLiteral("RAKUTEN"));
    const QString key = value(QStringLiteral("--key"));
    const int calls = value(QStringLiteral("--calls"), QStringLiteral("1")).toInt();
    const QString go = value(QStringLiteral("--go"));
    const bool hold = args.contains(QStringLiteral("--hold"));

    SystemClock clock;
    SiteHosts hosts;
    hosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    SharedCookieJar jar;
    PageFetcher fetcher(&jar);
    fetcher.SetProxySetting(value(QStringLiteral("--proxy")));

    qint64 requestTick = 0, grantedTick = 0;
    ApiCallLimiter::Options options;
    options.runMode = RunMode::Multi;
    options.markerFolder = value(QStringLiteral("--folder"));
    options.onGranted = [&](const QString&, qint64 request, qint64 granted) {
        requestTick = request;
        grantedTick = granted;
    };
    ApiCallLimiter limiter(clock, options);
    limiter.IntervalStartup(site);
    WebApiClient client(fetcher, hosts, limiter, clock, WebApiCredentials::FromHosts(hosts));

    std::printf("READY %lld\n", static_cast<long long>(QCoreApplication::applicationPid()));
    std::fflush(stdout);
    while (!go.isEmpty() && !QFile::exists(go))
        WaitMs(5);

    if (hold) {
        limiter.BeginApiCall(site);
        std::printf("HOLDING %lld\n", static_cast<long long>(requestTick));
        std::fflush(stdout);
        WaitMs(600'000);
        return 3;
    }
    for (int i = 0; i < calls; ++i) {
        QString status;
        if (site == QLatin1String("RAKUTEN")) {
            client.RakutenItemCodeSearch(key);
            status = client.LastRakutenStatus().Status;
        } else {
            const FetchedItem item = client.FetchYahooItem(2, key);
            status = item.AuctionId.isEmpty() ? QStringLiteral("Error") + item.ResultCode
                                              : QStringLiteral("Success");
        }
        std::printf("CALL %lld %lld %lld %s\n", static_cast<long long>(requestTick),
                    static_cast<long long>(grantedTick),
                    static_cast<long long>(limiter.LastCallTick(site)),
                    status.toUtf8().constData());
        std::fflush(stdout);
    }
    limiter.IntervalShutdown(site);
    return 0;
}
