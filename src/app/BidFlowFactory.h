#pragma once
// The dependencies of the bid flows (log in now, bid test, bid now) from the program's context.
#include "sites/BidFlows.h"

#include <functional>

namespace qv {

struct AppContext;

// The flows' dependencies from the program's context: its tasks, console, window host, host
// table and the site table's maker pages.
BidFlowDeps MakeBidFlowDeps(AppContext& ctx, BidFlowWindow& window, ScriptedBrowser* mainBrowser,
                            std::function<BidEngine*(const QString& site)> engineFor);

} // namespace qv
