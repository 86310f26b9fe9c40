#include "app/ItemReaderDepsFactory.h"

#include "app/AppContext.h"

#include <algorithm>

namespace qv {

using namespace Qt::Literals::StringLiterals;

ItemReaderDeps MakeItemReaderDeps(AppContext& ctx) {
    if (!ctx.fetcher) {
        ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
        ctx.fetcher->SetProxySetting(ctx.settings.proxy);
    }
    ItemReaderDeps env{*ctx.fetcher, ctx.siteHosts, ctx.clock, &ctx.console};
    env.yahooApiVersion = ctx.settings.yahooApi == 1 ? 1 : 2;
    env.pageTimeLimitMs = std::max(1000, int(ctx.settings.yahooTimeout));
    if (ctx.startup.debugMode && !ctx.startup.dataFolder.isEmpty())
        env.debugDumpFolder = ctx.startup.dataFolder + u"/Log"_s;
    if (ctx.webApi) {
        WebApiClient* api = ctx.webApi.get();
        env.fetchYahooApi = [api](int version, const QString& id) {
            return api->FetchYahooItem(version, id);
        };
        env.searchRakuten = [api](const QString& key) {
            RakutenSearchResult r;
            r.items = api->RakutenItemCodeSearch(key);
            r.status = api->LastRakutenStatus();
            return r;
        };
    }
    return env;
}

} // namespace qv
