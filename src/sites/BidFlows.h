#pragma once
// The three commands that drive a bid engine directly for the selected task: log in now, bid
// test and bid now. They reach the main window only through WindowHost and BidFlowWindow, so
// the same flows serve the window, command-line mode and the tests.
#include "ports/WindowHost.h"
#include "sites/BidEngine.h"

#include <QString>
#include <functional>

namespace qv {

class Console;
class WindowHost;

// What the flows need of the main window beyond WindowHost.
class BidFlowWindow {
public:
    virtual ~BidFlowWindow() = default;
    // The whole window refuses input while a flow runs.
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // While a bid test runs the window does not read item pages on page completion.
    virtual void SetBidTestRunning(bool running) = 0;
    // Opens an address in the user's external browser.
    virtual void OpenInExternalBrowser(const QString& address) = 0;
    // Refreshes the task's item facts after an immediate bid.
    virtual void RefreshTaskInfo(int taskIndex) = 0;
};

struct BidFlowDeps {
    TaskList* tasks = nullptr;
    Console* console = nullptr;
    WindowHost* host = nullptr;
    BidFlowWindow* window = nullptr;
    ScriptedBrowser* mainBrowser = nullptr;
    const SiteHosts* hosts = nullptr;
    // The engine of a site ("YAHOO", "RAKUTEN"); null for any other.
    std::function<BidEngine*(const QString& site)> engineFor;
    // The site row's maker page (shown after a bid test unless the user keeps the page).
    std::function<QString(const QString& site)> makerPageUrl;
};

// (MakeBidFlowDeps of app/BidFlowFactory.h fills them from the program's context.)

// The online manual's page on what to do when a bid fails.
QString BidFailureHelpUrl(const SiteHosts& hosts);

// Logs the task's account in, reloads the main browser, warns on failure. True on success.
bool LoginNow(BidFlowDeps& deps, int taskIndex);
// Asks first; runs the engine with the test flag; reports by dialog and console line. Returns
// the engine's result (1 when the user cancelled).
int BidTest(BidFlowDeps& deps, int taskIndex);
// Runs the engine for real (an uncertain result is read on the item page, which may show the
// bid as placed), records the task's new state and reports by dialog (withDialogs) or by
// console line. Returns the result.
int BidNow(BidFlowDeps& deps, int taskIndex, bool withDialogs);

// The options dialog's login test: the engine logs in on the test browser in test mode with
// the ID and password as typed; the result is the message box the dialog shows.
struct LoginTestReport {
    bool ok = false;
    QString text;
    MsgIcon icon = MsgIcon::Warning;
};
LoginTestReport LoginTest(BidEngine& engine, const QString& id, const QString& password);

} // namespace qv
