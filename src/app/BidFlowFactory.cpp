/*
 * Fills the bid flows' dependencies with addresses inside the context and the window, so both must
 * outlive the result and every copy of it.
 */
#include "app/BidFlowFactory.h"

#include "app/AppContext.h"

namespace qv {

BidFlowDeps MakeBidFlowDeps(AppContext& ctx, BidFlowWindow& window, ScriptedBrowser* mainBrowser,
                            std::function<BidEngine*(const QString& site)> engineFor) {
    BidFlowDeps deps;
    deps.tasks = &ctx.tasks;
    deps.console = &ctx.console;
    deps.host = &ctx.host;
    deps.window = &window;
    deps.mainBrowser = mainBrowser;
    deps.hosts = &ctx.siteHosts;
    deps.engineFor = std::move(engineFor);
    const SiteTable* table = &ctx.siteTable;
    // The row is looked up at each call, not when the dependencies are made.
    deps.makerPageUrl = [table](const QString& site) { return table->Row(site).MakerPageUrl; };
    return deps;
}

} // namespace qv
