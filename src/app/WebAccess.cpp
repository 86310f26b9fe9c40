#include "app/WebAccess.h"

#include "app/AppContext.h"
#include "util/SiteIds.h"

namespace qv {

namespace {


} // namespace

QString RefererAddressOf(const AppContext& ctx) {
    return ctx.siteHosts.Url(QString::fromLatin1(role::kMakerSiteHost), QStringLiteral("/"));
}

bool StartWebAccess(AppContext& ctx, const BrowserNetworkHooks& hooks) {
    bool hostsRead = true;
    if (!ctx.startup.dataFolder.isEmpty())
        hostsRead = ctx.siteHosts.LoadFromDataFolder(ctx.startup.dataFolder);

    ctx.siteTable = BuildSiteTable(ctx.siteHosts);
    SelectSite(ctx.currentSite, ctx.siteTable, ctx.settings.defaultSite);

    // The logs mask the identifiers actually in use.
    const WebApiCredentials credentials = WebApiCredentials::FromHosts(ctx.siteHosts);
    ctx.console.config.yahooApplicationId = credentials.YahooAppId;
    ctx.console.config.rakutenAffiliateId =
        ctx.siteHosts.Value(QString::fromLatin1(role::kMakerRakutenAffiliateId));

    if (!ctx.fetcher) ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
    // The user agent composed by the run-mode initialisation (none in the tools).
    if (!ctx.startup.userAgent.isEmpty()) ctx.fetcher->SetUserAgent(ctx.startup.userAgent);
    ApplyProxyFromSettings(ctx, hooks);

    ctx.refererAddress = RefererAddressOf(ctx);
    if (hooks.setReferer) hooks.setReferer(ctx.refererAddress);

    ApiCallLimiter::Options limiter;
    limiter.runMode = ctx.startup.runMode;
    limiter.markerFolder = ctx.startup.IntervalFolder();
    ctx.apiLimiter.Configure(limiter);
    ctx.apiLimiter.IntervalStartup(kYahoo);
    ctx.apiLimiter.IntervalStartup(kRakuten);

    WebApiHooks apiHooks;
    apiHooks.debugLog = [&ctx](const QString& line) { ctx.console.WriteDebugLog(line); };
    apiHooks.busyLamp = [&ctx](bool on) { ctx.console.SetBusyLamp(on); };
    if (ctx.startup.debugMode && !ctx.startup.dataFolder.isEmpty())
        apiHooks.answerLogFolder = ctx.startup.dataFolder + QStringLiteral("/Log");
    ctx.webApi = std::make_unique<WebApiClient>(*ctx.fetcher, ctx.siteHosts, ctx.apiLimiter, ctx.clock,
                                                credentials, apiHooks);
    return hostsRead;
}

void ApplyProxyFromSettings(AppContext& ctx, const BrowserNetworkHooks& hooks) {
    // The process-wide proxy reaches every network user that has none of its own; the
    // fetcher sets its own from the same setting.
    QNetworkProxy::setApplicationProxy(ProxyFromSetting(ctx.settings.proxy));
    if (ctx.fetcher) ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    if (hooks.applyProxy) hooks.applyProxy(ctx.settings.proxy);
}

void StopWebAccess(AppContext& ctx) {
    ctx.apiLimiter.IntervalShutdown(kYahoo);
    ctx.apiLimiter.IntervalShutdown(kRakuten);
}

} // namespace qv
