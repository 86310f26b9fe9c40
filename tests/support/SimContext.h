#pragma once
// A program context wired as the program wires it to a site simulator on this machine: plain
// HTTP for every host, the page fetcher through the simulator as proxy (also the proxy setting),
// and the web-service client on that fetcher, with the spacing of web-service calls handed to
// `spacing` instead of being waited out (empty: not waited at all).
#include "app/AppContext.h"
#include "sites/ApiCallLimiter.h"
#include "sites/WebApi.h"
#include "web/PageFetcher.h"

#include <functional>
#include <memory>

namespace qvtest {

inline void WireContextToProxy(qv::AppContext& ctx, const QString& proxy,
                               std::function<void(qint64 ms)> spacing = {}) {
    ctx.siteHosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    ctx.settings.proxy = proxy;
    ctx.fetcher = std::make_unique<qv::PageFetcher>(&ctx.cookieJar);
    ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    qv::ApiCallLimiter::Options o;
    o.sleepMs = spacing ? std::move(spacing) : [](qint64) {};
    ctx.apiLimiter.Configure(o);
    ctx.webApi = std::make_unique<qv::WebApiClient>(*ctx.fetcher, ctx.siteHosts, ctx.apiLimiter,
                                                    ctx.clock,
                                                    qv::WebApiCredentials::FromHosts(ctx.siteHosts));
}

} // namespace qvtest
