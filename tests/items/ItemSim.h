#pragma once
// The simulator in-process on a loopback port with a clock the test sets, and the readers'
// environment pointed at it through the proxy setting, as the program is.
#include "SimServer.h"
#include "SimContext.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/ItemReaderDeps.h"
#include "sites/WebApi.h"
#include "util/Clock.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace qvtest {

class ItemSim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.Listen(QHostAddress::LocalHost, 0));
        fetcher.SetProxySetting(QStringLiteral("127.0.0.1:%1").arg(server.Port()));
        // The simulator speaks plain HTTP for every host.
        hosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
        // Call spacing is not under test here: the waits are only counted.
        qv::ApiCallLimiter::Options o;
        o.sleepMs = [this](qint64) { ++spacingWaits; };
        limiter.Configure(o);
        env.fetchYahooApi = [this](int version, const QString& id) {
            return api.FetchYahooItem(version, id);
        };
        env.searchRakuten = [this](const QString& key) {
            qv::RakutenSearchResult r;
            r.items = api.RakutenItemCodeSearch(key);
            r.status = api.LastRakutenStatus();
            return r;
        };
    }
    // The context wired as the program wires it (its host table, fetcher through the simulator
    // as proxy, web-service client), with the call spacing not waited out.
    void WireContextToSimulator() {
        WireContextToProxy(ctx, QStringLiteral("127.0.0.1:%1").arg(server.Port()));
    }
    // Merges a scenario given as JSON text.
    void Scenario(const char* json) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &err);
        ASSERT_EQ(err.error, QJsonParseError::NoError) << json;
        server.Scenario().Merge(doc.object());
    }
    QJsonObject Item(const QString& key) { return server.Scenario().Item(key); }
    int RequestsTo(const QString& path) {
        int n = 0;
        for (const QJsonValue& v : server.RequestLog())
            if (v.toObject().value(QStringLiteral("path")).toString() == path) ++n;
        return n;
    }

    qv::ManualClock clock{QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0))};
    qv::sim::SimServer server{clock};
    qv::HeadlessHost host;
    qv::AppContext ctx{clock, host};
    qv::SiteHosts hosts;
    qv::PageFetcher fetcher;
    qv::ItemReaderDeps env{fetcher, hosts, clock, &ctx.console};
    qv::ApiCallLimiter limiter{clock};
    qv::WebApiClient api{fetcher, hosts, limiter, clock, qv::WebApiCredentials::FromHosts(hosts)};
    int spacingWaits = 0;
};

} // namespace qvtest
