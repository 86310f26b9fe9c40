#pragma once
// The bid engines on the real browser sessions against the site simulator: the simulator acts
// as the proxy for the sites' real host names (all over plain HTTP), the program's context is a
// test instance with its own data folder, and every debug-log line is kept for the checks.
#include "SimPeer.h"
#include "SimContext.h"
#include "TestEnv.h"
#include "app/AppContext.h"
#include "app/EngineDepsFactory.h"
#include "ports/HeadlessHost.h"
#include "sites/ApiCallLimiter.h"
#include "sites/RakutenBid.h"
#include "sites/WebApi.h"
#include "sites/YahooBid.h"
#include "util/Codec.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <functional>
#include <memory>

namespace qvtest {

// The simulator's host table, with every site over plain HTTP.
inline QString WriteHostsFile(const QString& folder) {
    const QString path = folder + QStringLiteral("/SiteHosts.INI");
    WriteAll(path, "[SCHEMES]\r\nDEFAULT=http\r\n");
    return path;
}

struct EngineWorld {
    TempDir dir;
    QString hostsFile = WriteHostsFile(dir.path());
    SimPeer sim;
    bool started = false;
    QString error;
    qv::SharedCookieJar jar;
    std::unique_ptr<qv::BrowserSessions> sessions;
    qv::SystemClock clock;
    qv::HeadlessHost host;
    qv::AppContext ctx{clock, host};
    qv::SiteHosts& hosts = ctx.siteHosts;
    QStringList log; // debug-log lines as the engines wrote them, before masking
    std::unique_ptr<qv::YahooEngine> yahoo;
    std::unique_ptr<qv::RakutenEngine> rakuten;

    EngineWorld() {
        started = sim.Start(&error, {QStringLiteral("--hosts"), hostsFile});
        hosts.LoadFile(hostsFile);
        // Set before the first page: the engine takes the proxy up at start.
        qv::BrowserProfile::ApplyProxySetting(sim.ProxySetting());
        sessions = std::make_unique<qv::BrowserSessions>(&jar);
        for (qv::BrowserSession* s : Browsers()) {
            s->SetRefererAddress(hosts.Url(QString::fromLatin1(qv::role::kMakerSiteHost), "/"));
            s->SetDebugLog([this](const QString& line) { WriteLog(line); });
        }
        ctx.startup.dataFolder = dir.path();
        ctx.startup.debugLogName = QStringLiteral("Log/デバッグ/QVD_test.txt");
        QDir().mkpath(dir.path() + QStringLiteral("/Log/デバッグ"));
        QDir().mkpath(dir.path() + QStringLiteral("/Bench"));
        MakeEngines(20000);
    }
    // The engines, with the given wait for each page of a standalone login.
    void MakeEngines(int loginPageTimeoutMs) {
        qv::EngineDeps env = qv::MakeEngineDeps(
            ctx, {sessions->MainBrowser.get(), sessions->BiddingBrowser.get(),
             sessions->TestBrowser.get()});
        env.debugLog = [this](const QString& line) { WriteLog(line); };
        env.loginPageTimeoutMs = loginPageTimeoutMs;
        yahoo = std::make_unique<qv::YahooEngine>(env);
        rakuten = std::make_unique<qv::RakutenEngine>(env);
    }
    ~EngineWorld() {
        yahoo.reset();
        rakuten.reset();
        sessions.reset();
        qv::BrowserProfile::ApplyProxySetting(QString());
    }
    // Auctions looked up as the program does: the page fetcher and the web services through
    // the simulator as proxy. Each deliberate spacing of web-service calls goes to
    // `spacing` instead of being waited (nothing: not waited at all).
    void LookUpThroughSimulator(std::function<void(qint64 ms)> spacing = {}) {
        WireContextToProxy(ctx, sim.ProxySetting(), std::move(spacing));
    }
    void WriteLog(const QString& line) {
        log << line;
        ctx.console.WriteDebugLog(line);
    }
    QList<qv::BrowserSession*> Browsers() const {
        return {sessions->MainBrowser.get(), sessions->BiddingBrowser.get(),
                sessions->TestBrowser.get()};
    }
    QString DebugLogText() const {
        return qv::FromShiftJis(ReadAll(ctx.console.DebugLogPath()));
    }

    // Back to a known state: scenario reset (every site session ends), blank browsers.
    void Reset() {
        sim.Post(QStringLiteral("/_sim/reset"));
        sim.ClearRequests();
        for (qv::BrowserSession* s : Browsers()) {
            s->NavigatePlain(QStringLiteral("about:blank"));
            s->WaitForPage(5000);
        }
        log.clear();
    }
    void Scenario(const QJsonObject& patch) {
        sim.Post(QStringLiteral("/_sim/scenario"), QJsonDocument(patch).toJson());
    }
    QJsonObject ItemState(const QString& key) {
        return QJsonDocument::fromJson(sim.Get(QStringLiteral("/_sim/state")))
            .object()["items"]
            .toObject()[key]
            .toObject();
    }

    QString YahooItemUrl(const QString& key) const {
        return hosts.Url(QString::fromLatin1(qv::role::kYahooItemPageHost),
                         QStringLiteral("/jp/auction/") + key);
    }
    QString RakutenItemUrl(const QString& key) const {
        const QStringList p = key.split(QLatin1Char(':'));
        return hosts.Url(QString::fromLatin1(qv::role::kRakutenAuctionHost),
                         QStringLiteral("/item/") + p[1] + '/' + p[0] + '/' + p[2] + '/');
    }
    QString RakutenAffiliateUrl(const QString& key) const {
        return hosts.Url(QString::fromLatin1(qv::role::kRakutenAffiliateRedirectHost),
                         QStringLiteral("/hgc/") +
                             hosts.Value(QString::fromLatin1(qv::role::kMakerRakutenItemAffiliateId)) +
                             QStringLiteral("/?pc=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(RakutenItemUrl(key))));
    }

    // A task for an item; returns its index.
    int AddTask(const QString& site, const QString& key, qint64 priceYen, int quantity = 1,
                bool all = true, const QString& account = QString()) {
        qv::BidTask t;
        t.Site = site;
        t.Title = QStringLiteral("商品 ") + key;
        t.AuctionKey = key;
        if (site == QLatin1String("YAHOO")) {
            t.Url[0] = YahooItemUrl(key);
        } else {
            t.Url[0] = RakutenItemUrl(key);
            t.Url[1] = RakutenAffiliateUrl(key);
        }
        t.BidPrice = qv::YenToCurrency(priceYen);
        t.Quantity = quantity;
        t.AllQuantity = all;
        t.Account = account;
        ctx.tasks.AppendTask(t);
        return ctx.tasks.Count() - 1;
    }
};

struct EngineRun {
    int result = 99;
    int state = 0;
    QString message;
};

inline EngineRun RunEngine(qv::BidEngine& engine, int task, bool test,
                           const QString& messageIn = QString()) {
    EngineRun r;
    r.message = messageIn;
    r.result = engine.Bid(task, r.message, r.state, test);
    return r;
}

} // namespace qvtest
