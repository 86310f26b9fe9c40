#pragma once
// Start-up wiring of everything that reaches the sites: the host table (built-in values and
// "SiteHosts.INI" of the data folder), the site table, the "PROXY" setting for the fetcher and
// every other network user of the process, the Referer address of the browser sessions, the
// call-interval limiter in the run mode of this instance and the web-service client.
#include <QString>
#include <functional>

namespace qv {

struct AppContext;

// What the browser layer does with the settings (the core does not link the browser engine).
struct BrowserNetworkHooks {
    // BrowserProfile::ApplyProxySetting.
    std::function<void(const QString& proxySetting)> applyProxy;
    // BrowserSession::SetRefererAddress of every session.
    std::function<void(const QString& address)> setReferer;
};

// The maker's site address sent as "Referer" with bid navigations.
QString RefererAddressOf(const AppContext& ctx);

// Run once at start, after the settings were loaded (ctx.startup and ctx.settings are
// final). Needs the application object. Returns false when "SiteHosts.INI" exists but cannot
// be read (the built-in hosts are used then).
bool StartWebAccess(AppContext& ctx, const BrowserNetworkHooks& hooks = {});

// Applies the "PROXY" setting of ctx.settings again (after the options dialog changed it): the
// process-wide proxy, the fetcher's and the browser's.
void ApplyProxyFromSettings(AppContext& ctx, const BrowserNetworkHooks& hooks = {});

// The close sequence's part: the limiter's markers of this instance are removed.
void StopWebAccess(AppContext& ctx);

} // namespace qv
