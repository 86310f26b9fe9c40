#pragma once
// The engines' bundle filled from the program-wide context.
#include "sites/BidEngine.h"

namespace qv {

struct AppContext;

// The engines' view of the context: its tasks, host table, clock, accounts and debug log, and
// the options read afresh from its settings and start-up state at every call.
EngineDeps MakeEngineDeps(AppContext& ctx, EngineBrowsers browsers);

} // namespace qv
