#pragma once
// The program assembled: the application object, the program-wide context, the start-up
// sequence, the browser sessions and bid engines, the instance entry and its hand-over socket,
// then command-line bid mode or the normal run.
//
// With a display the program shows its windows (ProgramWindow: the splash window, the main
// window, the tray icon): the load sequence runs with the splash window showing its progress,
// and the close sequence runs when the user closes the main window or the tour asks for it.
// Without a display, with "/headless" and in command-line bid mode it runs without windows: the
// screen is then `ProgramHost`, which writes console lines to standard output and message boxes
// to standard error, and the program closes when its "/auto" tour has ended.
#include "app/AppContext.h"
#include "program/ProgramAdapters.h"
#include "system/Instances.h"
#include "ports/RelayHost.h"
#include "util/Clock.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace qv {

class BrowserSessions;
class CurlMailTransport;
class HeadlessSound;
class HeadlessTray;
class ProgramWindow;
class ScreenSaverKeepAwake;
class Tour;
class YahooEngine;
class RakutenEngine;
class BidEngine;

// Exit statuses of the program itself (the start-up's are in app/StartupSequence.h, those of
// command-line bid mode in app/CommandLineBid.h).
constexpr int kExitNormal = 0;

class Program {
public:
    // host: the screen before any window (null gives the headless ProgramHost).
    explicit Program(WindowHost* host = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The whole run: `arguments` are the words after the program name, `programPath` the
    // executable. Returns the exit status (command-line bid mode ends the process itself).
    int Run(const QStringList& arguments, const QString& programPath);

    // "/auto": starts the tour. Empty: the program's own tour starts automatically; without a
    // window the program ends when that tour has ended (its close saves settings and list).
    std::function<void()> startTour;

    // Whether a display is available (ProgramMain decides it from the platform in use). With a
    // display the program shows its windows unless "/headless" or "/bid" says otherwise.
    bool displayAvailable = false;
    bool HasWindows() const { return m_window != nullptr; }
    ProgramWindow* Window() { return m_window.get(); }
    // Hooks of the load: the synchronisation of saved searches (returns how many it read;
    // absent: SyncSavedSearches on the main browser, then the search menu rebuilt) and, in
    // place of the options dialog in first-run mode (ProgramWindow::OpenOptions(true), the
    // default), another first-run step.
    std::function<int()> syncSavedSearches;
    std::function<void()> openFirstRunOptions;
    // Called when the main window is about to be shown at the end of the load (tests).
    std::function<void()> onWindowShown;

    AppContext& Context() { return *m_ctx; }
    BrowserSessions* Sessions() { return m_sessions.get(); }
    BidEngine* EngineFor(const QString& site);
    InstanceRegistration& Registration() { return m_registration; }
    // The tour (created with the engines; null before).
    Tour* GetTour() { return m_tour.get(); }

    // What happens with a text another instance handed over (and with "/url" at start).
    void SetHandOverHandler(std::function<void(const QString&)> handler);
    // The headless reaction: a console line; an auction address is looked up (slot 0), any
    // other text is only reported.
    void ShowHandedOverItem(const QString& text);

    // Restarts the program (Context().restartProgram): see system/Restart.h. False, after telling
    // the user, when another instance tours or does not answer, or the start failed.
    bool Restart();

    // Ends the normal run: the instance entry goes, the event loop quits.
    void Quit();
    // The main window's close: the close sequence runs after the event loop ends (tray icon
    // removed, settings and task list saved, the console log written, the restore logins, the
    // instance entry removed, the windows closed), then (shutdown) the system shutdown command.
    void Close(bool shutdown);
    // The user's close request: while the tour runs the window only goes to the tray.
    void RequestClose();

private:
    void CreateSessions();
    void WriteStartLines();
    void InstallSignalHandlers();
    void Shutdown();
    void CreateTour();
    void StartWebAccessOnce();
    void RunCloseSequence();
    void ConnectWindowCommands();

    SystemClock m_clock;
    std::unique_ptr<ProgramHost> m_ownHost;
    WindowHost* m_firstHost = nullptr;
    // The context's host: the first host, then the main window once it exists.
    std::unique_ptr<RelayHost> m_relay;
    WindowHost* m_host = nullptr;
    std::unique_ptr<AppContext> m_ctx;
    std::unique_ptr<BrowserSessions> m_sessions;
    std::unique_ptr<YahooEngine> m_yahoo;
    std::unique_ptr<RakutenEngine> m_rakuten;
    std::unique_ptr<ProgramTourWindow> m_tourWindow;
    std::unique_ptr<HeadlessTray> m_tray;
    std::unique_ptr<HeadlessSound> m_sound;
    std::unique_ptr<ScreenSaverKeepAwake> m_keepAwake;
    std::unique_ptr<CurlMailTransport> m_mail;
    std::unique_ptr<ProgramWindow> m_window;
    // The main window as the login, bid test and bid now commands see it.
    std::unique_ptr<BidFlowWindow> m_bidFlowWindow;
    std::unique_ptr<Tour> m_tour;
    InstanceRegistration m_registration;
    std::function<void(const QString&)> m_handOver;
    QSocketNotifier* m_signalNotifier = nullptr;
    bool m_busy = false;
    bool m_shutDown = false;
    bool m_closeRequested = false;
    bool m_powerOffAfterClose = false;
    bool m_webStarted = false;
};

// main(): the environment the browser engine needs (offscreen without a display, its sandbox
// off only when running as root), the application object, then Program::Run. `configure` is
// called with the program before it runs (the place to wire, e.g., Program::startTour).
int ProgramMain(int argc, char** argv, const std::function<void(Program&)>& configure = {});
// Whether the platform in use shows windows to anyone (not "offscreen" or "minimal").
bool DisplayAvailable();

// The browser engine's own diagnostics (its start-up report, Chromium's log lines, page console
// messages) stay off the standard error in normal runs and are let through with "/debug".
// Called before the application object exists: it sets Chromium's log level in
// QTWEBENGINE_CHROMIUM_FLAGS and installs a message filter in front of Qt's own handler.
void QuietBrowserEngine(bool debug);
// Whether a message is one of the engine's diagnostics (by its category or its text).
bool IsBrowserEngineDiagnostic(const char* category, const QString& message);

} // namespace qv
