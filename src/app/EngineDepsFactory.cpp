#include "app/EngineDepsFactory.h"

#include "app/AppContext.h"

namespace qv {

EngineDeps MakeEngineDeps(AppContext& ctx, EngineBrowsers browsers) {
    EngineDeps env;
    AppContext* c = &ctx;
    env.tasks = &ctx.tasks;
    // Read at every call: the options dialog changes the settings while the engines live, and
    // command-line bid mode is set after they are built.
    env.options = [c] {
        EngineOptions o;
        o.yahooTimeout = c->settings.yahooTimeout;
        o.rakutenTimeout = c->settings.rakutenTimeout;
        o.commandLineBidMode = c->startup.commandLineBidMode;
        return o;
    };
    env.hosts = &ctx.siteHosts;
    env.browsers = browsers;
    env.lookUpAccount = [c](const QString& site, const QString& account) {
        return LookUpAccount(c->settings, c->accounts, site, account);
    };
    env.debugLog = [c](const QString& line) { c->console.WriteDebugLog(line); };
    env.clock = &ctx.clock;
    return env;
}

} // namespace qv
