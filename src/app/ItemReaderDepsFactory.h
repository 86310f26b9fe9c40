#pragma once
// The item readers' bundle (sites/ItemReaderDeps.h) filled from the program's context.
#include "sites/ItemReaderDeps.h"

namespace qv {

struct AppContext;

// The readers' environment of the program: its fetcher, hosts, clock, console, web-service
// client and settings (the fetcher is created when the web access was not started yet).
ItemReaderDeps MakeItemReaderDeps(AppContext& ctx);

} // namespace qv
