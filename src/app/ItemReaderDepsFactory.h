#pragma once
// The item readers' bundle (sites/ItemReaderDeps.h) filled from the program's context.
#include "sites/ItemReaderDeps.h"

namespace qv {

struct AppContext;

// The readers' environment of the program: its fetcher, hosts, clock, console, web-service
// client and settings (the fetcher is created when the web access was not started yet).
ItemReaderDeps MakeItemReaderDeps(AppContext& ctx);

// The factory's earlier name, kept only while files reworked on other branches still use it.
inline ItemReaderDeps MakeItemReaderEnv(AppContext& ctx) { return MakeItemReaderDeps(ctx); }

} // namespace qv
