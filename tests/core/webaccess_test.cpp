// Start-up wiring of web access: hosts from the data folder, the site table, the proxy for
// the process, the fetcher and the browser, the Referer address, the limiter in the run mode
// and the web-service client that uses all of them.
#include "app/WebAccess.h"

#include "../integration/SimPeer.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"

#include <QCoreApplication>
#include <QDir>
#include <QNetworkProxy>
#include <gtest/gtest.h>

using namespace qv;

namespace {

struct Wiring {
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    QStringList proxies, referers;
    BrowserNetworkHooks hooks{[this](const QString& p) { proxies << p; },
                              [this](const QString& r) { referers << r; }};
};

} // namespace

TEST(WebAccess, StartAppliesHostsProxyRefererAndRunMode) {
    qvtest::TempDir dir;
    qvtest::WriteAll(dir.file(QStringLiteral("SiteHosts.INI")),
                     "[HOSTS]\r\nMAKER SITE HOST=maker.sim.test:8080\r\n"
                     "MAKER RAKUTEN AFFILIATE ID=\r\n");
    Wiring w;
    w.ctx.startup.dataFolder = dir.path();
    w.ctx.startup.runMode = RunMode::Multi;
    w.ctx.settings.proxy = QStringLiteral("proxy.sim.test:3128");
    w.ctx.settings.defaultSite = QStringLiteral("RAKUTEN");
    // A marker of this process from an earlier run is cleared at start.
    QDir().mkpath(w.ctx.startup.IntervalFolder());
    const QString stale = w.ctx.startup.IntervalFolder() + QStringLiteral("/L0000000100.") +
                          w.ctx.apiLimiter.OwnId(QStringLiteral("RAKUTEN"));
    qvtest::WriteAll(stale, {});

    ASSERT_TRUE(StartWebAccess(w.ctx, w.hooks));

    EXPECT_EQ(w.proxies, QStringList{QStringLiteral("proxy.sim.test:3128")});
    ASSERT_TRUE(w.ctx.fetcher);
    EXPECT_EQ(w.ctx.fetcher->Proxy().hostName(), QStringLiteral("proxy.sim.test"));
    EXPECT_EQ(w.ctx.fetcher->Proxy().port(), 3128);
    EXPECT_EQ(QNetworkProxy::applicationProxy().hostName(), QStringLiteral("proxy.sim.test"));
    EXPECT_EQ(w.ctx.refererAddress, QStringLiteral("http://maker.sim.test:8080/"));
    EXPECT_EQ(w.referers, QStringList{w.ctx.refererAddress});
    EXPECT_EQ(w.ctx.currentSite.SiteId, QStringLiteral("RAKUTEN"));
    // No affiliate identifier: the Rakuten start page is the top page.
    EXPECT_EQ(w.ctx.siteTable.Row(QStringLiteral("RAKUTEN")).StartUrl,
              QStringLiteral("http://auction.rakuten.co.jp/"));
    EXPECT_EQ(w.ctx.console.config.rakutenAffiliateId, QString());
    EXPECT_EQ(w.ctx.apiLimiter.Config().runMode, RunMode::Multi);
    EXPECT_EQ(w.ctx.apiLimiter.Config().markerFolder, dir.path() + QStringLiteral("/Interval"));
    EXPECT_FALSE(QFile::exists(stale));
    EXPECT_TRUE(w.ctx.webApi);

    // The options dialog turns the proxy off: "*" in front keeps the address for later.
    w.ctx.settings.proxy = QStringLiteral("*proxy.sim.test:3128");
    ApplyProxyFromSettings(w.ctx, w.hooks);
    EXPECT_EQ(w.ctx.fetcher->Proxy().type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    EXPECT_EQ(w.proxies.last(), QStringLiteral("*proxy.sim.test:3128"));

    StopWebAccess(w.ctx);
}

TEST(WebAccess, TheWiredClientReachesTheSitesThroughTheProxySetting) {
    qvtest::SimPeer sim;
    QString error;
    ASSERT_TRUE(sim.Start(&error)) << error.toStdString();
    sim.Post(QStringLiteral("/_sim/scenario"),
             R"({"items": {"x123456789": {"title": "カメラ", "price": 700, "endsInSeconds": 900},
                           "a:10000123:10000456": {"price": 2000, "endsInSeconds": 900}}})");
    sim.ClearRequests();
    qvtest::TempDir dir;
    // As a new user's data folder: the simulator as proxy, the sites spoken to in plain HTTP.
    qvtest::WriteAll(dir.file(QStringLiteral("SiteHosts.INI")), "[SCHEMES]\r\nDEFAULT=http\r\n");
    Wiring w;
    w.ctx.startup.dataFolder = dir.path();
    w.ctx.settings.proxy = sim.ProxySetting();
    ASSERT_TRUE(StartWebAccess(w.ctx));

    const FetchedItem item = w.ctx.webApi->FetchYahooItem(2, QStringLiteral("x123456789"));
    EXPECT_EQ(item.Title, QString::fromUtf8("カメラ"));
    EXPECT_EQ(item.CurrentPrice, YenToCurrency(700));
    const QList<RakutenApiItem> found =
        w.ctx.webApi->RakutenItemCodeSearch(QStringLiteral("a:10000123:10000456"));
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found.first().ItemPrice, YenToCurrency(2000));
    for (const QJsonValue& r : sim.Requests())
        EXPECT_TRUE(r.toObject().value(QStringLiteral("proxied")).toBool())
            << r.toObject().value(QStringLiteral("path")).toString().toStdString();
}

