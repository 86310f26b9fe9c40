#pragma once
// The program-wide state, owned by main (or by a test) and passed by reference.
// There are no mutable globals: everything a subsystem needs from the rest lives here.
#include "app/TaskListRelay.h"
#include "report/Console.h"
#include "store/Settings.h"
#include "store/Startup.h"
#include "sites/ApiCallLimiter.h"
#include "sites/ItemInfo.h"
#include "sites/SiteTable.h"
#include "sites/WebApi.h"
#include "tasks/Accounts.h"
#include "tasks/TaskList.h"
#include "util/Clock.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"
#include "ports/WindowHost.h"

#include <QStringList>
#include <array>
#include <functional>
#include <memory>

namespace qv {


// The facts of task `index` for the problem report; nullopt outside the list.
inline std::optional<ProblemReportTask> ProblemReportTaskAt(const TaskList& tasks, int index) {
    if (index < 0 || index >= tasks.Count()) return std::nullopt;
    const BidTask& t = tasks.at(index);
    return ProblemReportTask{t.Site,     t.Url[0],      t.BidPrice, t.Quantity,
                             t.AllQuantity, t.BidTime, t.EndTime};
}

struct AppContext {
    AppContext(Clock& clockRef, WindowHost& hostRef)
        : clock(clockRef), host(hostRef), taskListRelay(hostRef), tasks(&taskListRelay) {}
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    Clock& clock;
    WindowHost& host;
    // The task list's announcements reach the window's grid through the host.
    TaskListRelay taskListRelay;
    StartupState startup;
    TaskList tasks;
    Console console{ConsolePorts{clock, host, host, host, startup,
                                 [this](int index) { return ProblemReportTaskAt(tasks, index); }}};
    Settings settings;
    AccountLists accounts;

    // Web access (set up by StartWebAccess, app/WebAccess.h). The sites' host table (not to be
    // confused with `host`, the screen) and the one cookie jar of the process on the network
    // side, shared by every fetcher and bridged to the browser profile.
    SiteHosts siteHosts;
    SharedCookieJar cookieJar;
    SiteTable siteTable;
    CurrentSite currentSite;
    // The address sent as "Referer" by the browser sessions' NavigateWithReferer.
    QString refererAddress;
    ApiCallLimiter apiLimiter{clock};
    // Created by StartWebAccess (they need the application object).
    std::unique_ptr<PageFetcher> fetcher;
    std::unique_ptr<WebApiClient> webApi;

    // What is known about the items being worked with: slot 0 the previewed item, 1 the task
    // dialog's copy, 3 the item of an import. Overwritten by each read.
    std::array<ItemInfo, kItemSlotCount> items;
    // Set by the splash window's cancel during the start-up refresh; cleared by the settings
    // load.
    bool refreshCancelled = false;
    // The splash window's message pane as the core composed it (AppendSplashLine).
    QString splashPane;

    // Task-list files that failed to load in this run: never written over or deleted.
    QStringList quarantinedTaskFiles;
    // Refresh every task's facts with progress (set by the tour layer; absent in tools).
    std::function<void()> refreshAllTasks;
    // Recompute every task's remaining time and ended state (set by the tour layer).
    std::function<void()> remainingTimePass;
    // Restarts the program (set by the program; absent in tools and tests): other instances are
    // asked to close and save, none is ended while it tours (the user is told instead). True
    // when the restart goes ahead: this program then closes.
    std::function<bool()> restartProgram;
    // Shows the first-registration hint (the main window's; NoteFirstRegistration calls it).
    std::function<void()> showFirstRegistrationHint;
};

} // namespace qv
