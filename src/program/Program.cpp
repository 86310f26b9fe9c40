#include "program/Program.h"

#include "app/CommandLineBid.h"
#include "report/Console.h"
#include "app/EngineDepsFactory.h"
#include "app/Lifecycle.h"
#include "app/ProgramState.h"
#include "store/Registry.h"
#include "system/Restart.h"
#include "store/Settings.h"
#include "app/StartupSequence.h"
#include "app/TaskCommands.h"
#include "system/SystemIntegration.h"
#include "app/WebAccess.h"
#include "io/ImportSources.h"
#include "sites/AuctionUrl.h"
#include "sites/BidEngine.h"
#include "app/BidFlowFactory.h"
#include "ui/GridTask.h"
#include "ui/TaskMenus.h"
#include "ui/ToolbarCommands.h"
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"
#include "notify/KeepAwake.h"
#include "notify/SendMail.h"
#include "notify/desktop/SoundPlayer.h"
#include "notify/desktop/Tray.h"
#include "program/ProgramWindow.h"
#include "app/Registration.h"
#include "app/TourDepsFactory.h"
#include "ui/FormMain.h"
#include "ui/UiMessageBox.h"
#include "tour/Shutdown.h"
#include "tour/Tour.h"
#include "tour/TourWindow.h"
#include "util/CommandLine.h"
#include "util/File.h"
#include "util/SiteIds.h"
#include "util/TimeZone.h"
#include "util/Version.h"
#include "web/engine/BrowserProfile.h"
#include "web/engine/BrowserSession.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QSysInfo>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv {

namespace {

// The write end of the signal channel: the handler may only write a byte.
int g_signalWriteFd = -1;

extern "C" void OnTerminationSignal(int) {
    if (g_signalWriteFd >= 0) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(g_signalWriteFd, &byte, 1);
    }
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Program

Program::Program(WindowHost* host) {
    if (!host) {
        m_ownHost = std::make_unique<ProgramHost>();
        host = m_ownHost.get();
    }
    m_firstHost = host;
    m_relay = std::make_unique<RelayHost>(*host);
    m_host = m_relay.get();
    m_ctx = std::make_unique<AppContext>(m_clock, *m_host);
    m_handOver = [this](const QString& text) { ShowHandedOverItem(text); };
    m_registration.SetHandler([this](const QString& text) {
        if (m_handOver) m_handOver(text);
    });
    // Another instance's restart: closes (saving as the close does) unless the tour runs.
    m_registration.SetRequestHandler([this](const QString& request) {
        const bool touring = m_tour && m_tour->IsRunning();
        return AnswerInstanceRequest(request, touring, [this] {
            // After the reply has gone out.
            QTimer::singleShot(100, qApp, [this] {
                m_ctx->console.WriteDebugLog(
                    QStringLiteral("o Closed for the restart of another instance"));
                Close(false);
            });
        });
    });
    m_ctx->restartProgram = [this] { return Restart(); };
}

bool Program::Restart() {
    const RestartOutcome out =
        RestartProgram(OwnExecutable(), qint64(QCoreApplication::applicationPid()));
    if (out.status != RestartStatus::Started) {
        m_host->MessageBox(RestartRefusalText(out), MsgIcon::Warning, MsgButtons::Ok);
        return false;
    }
    // The new process waits until this one has ended and left the registry.
    Close(false);
    return true;
}

Program::~Program() {
    Shutdown();
    // The tour holds the engines and the window, the engines hold pointers into the sessions,
    // the main window shows the main session's view: in that order.
    m_tour.reset();
    m_yahoo.reset();
    m_rakuten.reset();
    if (m_window) m_window->DetachWebPane();
    m_sessions.reset();
    m_relay->SetTarget(*m_firstHost);
    m_window.reset();
}

BidEngine* Program::EngineFor(const QString& site) {
    if (site == kYahoo) return m_yahoo.get();
    if (site == kRakuten) return m_rakuten.get();
    return nullptr;
}

void Program::SetHandOverHandler(std::function<void(const QString&)> handler) {
    m_handOver = std::move(handler);
}

void Program::CreateSessions() {
    m_sessions = std::make_unique<BrowserSessions>(&m_ctx->cookieJar);
    AppContext& ctx = *m_ctx;
    for (BrowserSession* s : {m_sessions->MainBrowser.get(), m_sessions->BiddingBrowser.get(),
                              m_sessions->TestBrowser.get()}) {
        s->SetDebugLog([&ctx](const QString& line) { ctx.console.WriteDebugLog(line); });
        if (!ctx.startup.commandLineBidMode)
            s->SetBusyLamp([&ctx](bool on) { ctx.console.SetBusyLamp(on); });
    }
    // The sessions of accounts other than the default one, made when such an account first
    // bids or logs in.
    m_sessions->SetAccountSessionSetup([this, &ctx](BrowserSession& s) {
        s.SetDebugLog([&ctx](const QString& line) { ctx.console.WriteDebugLog(line); });
        s.SetRefererAddress(m_sessions->BiddingBrowser->RefererAddress());
    });
}

namespace {

SystemDescription DescribeSystem(const StartupState& s) {
    SystemDescription sys;
    DescribeOperatingSystem(sys);
    sys.browserVersion = s.engineVersion;
    sys.browserEmulation = QString::number(s.browserEmulation);
    sys.documentMode = QString::number(s.documentMode);
    sys.maxConnections = QString::number(s.maxConnections);
    return sys;
}

} // namespace

void Program::WriteStartLines() {
    AppContext& ctx = *m_ctx;
    const SystemDescription sys = DescribeSystem(ctx.startup);

    const QDateTime now = ctx.clock.Now();
    ctx.console.WriteConsoleLine(m_host->Caption() + QStringLiteral(" を起動しました。"));
    ctx.console.WriteConsoleLine(
        QStringLiteral("現在、") + now.toString(QStringLiteral("yyyy/MM/dd(")) +
        JapaneseWeekday(now.date()) + now.toString(QStringLiteral(") HH:mm:ss")) +
        QStringLiteral(" です。"));
    ctx.console.WriteConsoleLine(sys.osName + QLatin1Char('(') + sys.processorWidth +
                                 QStringLiteral(") / Chromium ") + sys.browserVersion +
                                 QStringLiteral(" / BE ") + sys.browserEmulation +
                                 QStringLiteral(" / DC ") + sys.documentMode +
                                 QStringLiteral(" / MAX ") + sys.maxConnections);
}

void Program::ShowHandedOverItem(const QString& text) {
    AppContext& ctx = *m_ctx;
    // A command-line bid works on item slot 0: a look-up now would overwrite its item.
    if (ctx.startup.commandLineBidMode) {
        ctx.console.WriteDebugLog(
            QStringLiteral("x Hand-over ignored during the command-line bid"));
        return;
    }
    ctx.console.WriteConsoleLine(QStringLiteral("アドレスを受け取りました: ") + text);
    // Only an auction address leads anywhere, and only to the look-up of that auction on its
    // own site; any other text is reported and dropped.
    const QString unwrapped = UnwrapAffiliateLink(text, ctx.siteHosts);
    const RecognisedAuction auction = RecogniseAuction(unwrapped, ctx.siteHosts);
    if (auction.IsEmpty()) {
        ctx.console.WriteConsoleLine(
            QStringLiteral("オークションのアドレスではないため無視しました。"));
        return;
    }
    if (m_busy) {
        ctx.console.WriteConsoleLine(QStringLiteral("商品を読み込み中のため無視しました。"));
        return;
    }
    m_busy = true;
    const bool read = ResolveItem(ctx, unwrapped, QString());
    m_busy = false;
    const ItemInfo& item = ctx.items[kCurrentItemSlot];
    if (read && !item.IsEmpty())
        ctx.console.WriteConsoleLine(QStringLiteral("商品を表示します: ") + auction.SiteId +
                                     QLatin1Char(' ') + auction.AuctionKey);
    else
        ctx.console.WriteConsoleLine(QStringLiteral("商品が選ばれていません。"));
}

void Program::InstallSignalHandlers() {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) return;
    g_signalWriteFd = fds[1];
    m_signalNotifier = new QSocketNotifier(fds[0], QSocketNotifier::Read, qApp);
    QObject::connect(m_signalNotifier, &QSocketNotifier::activated, qApp, [this, fds] {
        char buffer[16];
        while (::read(fds[0], buffer, sizeof buffer) > 0) {
        }
        Quit();
    });
    struct sigaction sa {};
    sa.sa_handler = OnTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void Program::Shutdown() {
    if (m_shutDown) return;
    m_shutDown = true;
    const bool wasRegistered = m_registration.IsRegistered();
    m_registration.Unregister();
    if (m_ctx->webApi) StopWebAccess(*m_ctx);
    // The last MULTI instance leaves no web-service markers behind.
    if (wasRegistered && m_ctx->startup.runMode == RunMode::Multi &&
        InstanceCount(QStringLiteral("QUORVIN*"), false) == 0)
        ClearIntervalFolder(m_ctx->startup.IntervalFolder());
}

void Program::Quit() {
    // Ended during the start-up refresh: it stops at the next task, as the splash's cancel does.
    m_ctx->refreshCancelled = true;
    // Ended while touring: the tour stops (a step in progress first ends) and what it recorded
    // is saved by the close.
    if (m_tour && m_tour->IsRunning()) {
        m_tour->StopTour();
        m_closeRequested = true;
    }
    // With windows a signal (the session ending) closes the program as its window's close
    // does, so that nothing of the list is lost.
    if (m_window) m_closeRequested = true;
    Shutdown();
    // Leaves the event loop without asking the windows to close (they refuse: a close is a
    // request to the program, which is what ends here).
    QCoreApplication::exit(0);
}

void Program::Close(bool shutdown) {
    m_powerOffAfterClose = m_powerOffAfterClose || shutdown;
    m_closeRequested = true;
    QCoreApplication::exit(0);
}

void Program::RequestClose() {
    if (m_window) {
        // While the tour watches, closing the window only puts it away (the tour goes on);
        // otherwise the CONFIRM TIMER question and the name for a list never saved.
        const bool touring = m_tour && m_tour->IsRunning();
        switch (DecideWindowClose(*m_ctx, touring)) {
        case CloseDecision::ToTray: {
            CTray& tray = m_window->Tray();
            tray.SetPicture(0);
            tray.SetToolTip(TrayWatchingTip(m_ctx->tasks.CountWatching()));
            tray.Show();
            tray.ShowBalloon(QStringLiteral("i"), QStringLiteral("Quorvin"),
                             QStringLiteral("タスクトレイに格納して、自動入札を継続します。"));
            m_window->Form().HideWindow();
            return;
        }
        case CloseDecision::Cancelled: return;
        case CloseDecision::Close: break;
        }
    }
    Close(false);
}

void Program::StartWebAccessOnce() {
    if (m_webStarted) return;
    m_webStarted = true;
    BrowserNetworkHooks net;
    net.applyProxy = [](const QString& proxy) { BrowserProfile::ApplyProxySetting(proxy); };
    net.setReferer = [this](const QString& address) {
        for (BrowserSession* s : {m_sessions->MainBrowser.get(), m_sessions->BiddingBrowser.get(),
                                  m_sessions->TestBrowser.get()})
            s->SetRefererAddress(address);
        for (BrowserSession* s : m_sessions->AccountSessions()) s->SetRefererAddress(address);
    };
    StartWebAccess(*m_ctx, net);
}

void Program::RunCloseSequence() {
    AppContext& ctx = *m_ctx;
    auto debugLog = [&ctx](const QString& line) { ctx.console.WriteDebugLog(line); };
    // A close while touring (a signal): the tour has stopped; what it recorded is saved now.
    if (m_window) m_window->RestoreAndRemoveTray();
    if (!SaveSettings(ctx))
        ctx.console.WriteConsoleLine(QStringLiteral("設定ファイルを保存できませんでした。"));
    WriteConsoleLog(ctx);
    if (ctx.startup.debugMode) {
        const QString debugLogFile = ctx.console.DebugLogPath();
        if (!debugLogFile.isEmpty()) m_host->OpenWithAssociatedApp(debugLogFile);
    }
    RestoreSiteLogins(ctx, [this](const QString& site) { return EngineFor(site); });
    // The instance entry goes; the last MULTI instance empties the "Interval" folder.
    Shutdown();
    if (m_window) m_window->CloseWindows();
    if (m_powerOffAfterClose) RunShutdownCommand(ctx.settings, debugLog);
}

void Program::CreateTour() {
    AppContext& ctx = *m_ctx;
    m_keepAwake = std::make_unique<ScreenSaverKeepAwake>();
    m_mail = std::make_unique<CurlMailTransport>();
    TourWindow* window = nullptr;
    TourTray* tray = nullptr;
    TourSound* sound = nullptr;
    if (m_window) {
        window = &m_window->Form();
        tray = &m_window->Tray();
        sound = &m_window->Sound();
    } else {
        m_tourWindow = std::make_unique<ProgramTourWindow>(*this);
        m_tray = std::make_unique<HeadlessTray>();
        m_sound = std::make_unique<HeadlessSound>();
        window = m_tourWindow.get();
        tray = m_tray.get();
        sound = m_sound.get();
    }
    m_tour = std::make_unique<Tour>(MakeTourDeps(
        ctx, *window, *tray, *sound, m_keepAwake.get(),
        [this](const QString& site) { return EngineFor(site); }, m_sessions->MainBrowser.get(),
        m_sessions->BiddingBrowser.get(), m_mail.get(),
        [] { return InstanceCount(QStringLiteral("QUORVIN*"), false); }));
    ConnectTourToContext(ctx, *m_tour);
    if (m_window) {
        m_window->ConnectTour(*m_tour);
        FormMain& form = m_window->Form();
        QObject::connect(&form, &FormMain::EndSilentlyRequested, qApp, [this] { Close(false); });
        QObject::connect(&form, &FormMain::CloseForShutdownRequested, qApp,
                         [this] { Close(true); });
        ConnectWindowCommands();
    }
}

void Program::ConnectWindowCommands() {
    AppContext& ctx = *m_ctx;
    FormMain& form = m_window->Form();
    m_bidFlowWindow = std::make_unique<WindowBidFlows>(ctx, form);
    // The options dialog's login tests, registration-status browser and test mail.
    m_window->optionTools.engineFor = [this](const QString& site) { return EngineFor(site); };
    m_window->optionTools.testBrowser = m_sessions->TestBrowser.get();
    m_window->optionTools.browserProfile = &m_sessions->Profile();
    m_window->optionTools.mail = m_mail.get();
    const auto deps = [this, &ctx] {
        return MakeBidFlowDeps(ctx, *m_bidFlowWindow, m_sessions->MainBrowser.get(),
                               [this](const QString& site) { return EngineFor(site); });
    };
    TaskMenus::Hooks& h = m_window->Menus().hooks;
    const auto redraw = [&form](int index) { form.Grid().RenderTaskRow(index, true); };
    h.loginNow = [deps](int index) {
        BidFlowDeps d = deps();
        LoginNow(d, index);
    };
    h.bidTest = [deps, redraw](int index) {
        BidFlowDeps d = deps();
        BidTest(d, index);
        redraw(index);
    };
    h.bidNow = [deps, redraw, &ctx](int index, bool withDialogs) {
        BidFlowDeps d = deps();
        BidNow(d, index, withDialogs);
        if (index < ctx.tasks.Count()) redraw(index);
    };
    const auto report = [this, &ctx](int index) {
        if (ctx.console.WriteProblemReport(index, DescribeSystem(ctx.startup)) == FileStatus::Ok)
            m_host->OpenWithAssociatedApp(ctx.console.ProblemReportPath());
    };
    h.showReportText = report;
    m_window->Toolbar().hooks.showReportText = [report] { report(-1); };
    // "タスク": every task's facts read again, the list sorted, the current task selected
    // again; the window refuses input meanwhile.
    m_window->Toolbar().hooks.refreshAllTasks = [&ctx, &form] {
        const int row = form.Grid().SelectedTaskRow();
        const QString site = row >= 0 && row < ctx.tasks.Count() ? ctx.tasks.at(row).Site : QString();
        const QString key = row >= 0 && row < ctx.tasks.Count() ? ctx.tasks.at(row).AuctionKey : QString();
        form.setEnabled(false);
        RefreshTask(ctx, -1, false);
        ctx.tasks.SortByEndTime(ctx.clock.Now());
        form.RebuildTaskGrid();
        const int again = key.isEmpty() ? -1 : ctx.tasks.FindTask(site, key);
        if (again >= 0) form.SelectTaskRow(again);
        form.setEnabled(true);
    };
}

int Program::Run(const QStringList& arguments, const QString& programPath) {
    AppContext& ctx = *m_ctx;
    // Windows where a display is available, unless "/headless" or command-line bid mode.
    StartupState wanted;
    ParseCommandLine(arguments, wanted);
    const bool withWindows =
        displayAvailable && !wanted.headless && !wanted.commandLineBidMode;
    if (m_ownHost) m_ownHost->showBoxes = withWindows;

    const StartUpResult start = StartUp(ctx, arguments, programPath, SystemInstanceProbe());
    if (!start.proceed) {
        // A refused command-line bid is a run that never started (nothing on standard output).
        if (start.exitStatus == kExitRefused && ctx.startup.commandLineBidMode)
            return kCmdBidExitNotStarted;
        return start.exitStatus;
    }
    const bool bidMode = ctx.startup.commandLineBidMode;
    if (m_ownHost) {
        m_ownHost->echoConsole = !bidMode;
        m_ownHost->captionSource = [&ctx] { return MainWindowCaption(ctx); };
    }
    // A command-line bid keeps the signals' own action: SIGTERM or SIGINT ends the process at
    // once, so that a cut-short wait can never turn into an early bid. Its entry is left to be
    // dropped as stale by the next reader.
    if (!bidMode) InstallSignalHandlers();

    // The splash window opens, then the main window (shown at the end of its load).
    if (withWindows) {
        // The program ends by its close sequence, not when its last window closes.
        QGuiApplication::setQuitOnLastWindowClosed(false);
        m_window = std::make_unique<ProgramWindow>(ctx);
        m_relay->SetTarget(m_window->Form().Ports());
        QObject::connect(m_window.get(), &ProgramWindow::CloseRequested, qApp,
                         [this] { RequestClose(); });
        m_window->OpenSplash();
    }

    // Load 1: run-mode data (the browser sessions, folders, debug log name, engine values).
    RunModeHooks hooks;
    hooks.createSessions = [this] { CreateSessions(); };
    hooks.engineVersion = [] { return BrowserProfile::EngineVersion(); };
    InitialiseRunModeData(ctx, hooks);
    Registry registry;
    RecordInstallationFolder(registry, ctx.startup.programFolder);
    // 2: the debug-log header.
    ctx.console.WriteDebugLogHeader(DescribeSystem(ctx.startup));

    // 3: the settings and the last task list. Its start-up refresh (LAUNCH REFRESH) reads the
    // items through the web access, started once the settings it needs are read.
    const QString title = TitleMarker(RunModeWord(ctx.startup.runMode), ProgramVersionText());
    ctx.refreshAllTasks = [this, &ctx] {
        StartWebAccessOnce();
        RefreshTask(ctx, -1, true);
    };
    LoadSettingsOptions load;
    load.anotherInstanceRunning = InstanceCount(QStringLiteral("QUORVIN*"), false) > 0;
    LoadSettings(ctx, load);
    StartWebAccessOnce();
    if (m_window) {
        FormMain& form = m_window->Form();
        // A window saved minimised opens normal: a start must show the window.
        if (form.WindowState() == 1) form.SetWindowState(0);
        form.ShowConsole(ctx.settings.console != 0);
        form.SetSiteButton(ctx.currentSite.SiteId, ctx.siteTable.Row(ctx.currentSite.SiteId).Name);
        // The search box: the history and saved searches just read, the program's sites.
        form.SetSearchEnvironment(MakeSearchEnvironment(ctx));
        form.ReloadSearchHistory();
        form.RebuildSavedSearchMenu();
    }
    // 4: the caption.
    m_host->UpdateCaption();

    EngineBrowsers browsers{m_sessions->MainBrowser.get(), m_sessions->BiddingBrowser.get(),
                            m_sessions->TestBrowser.get()};
    // Each account bids and logs in in a session of its own, and each bid on a page of its own
    // in its account's session (so that bids of different tasks run at once).
    const auto withSessions = [this](EngineDeps env) {
        env.accountBrowser = [this](const QString& key) -> ScriptedBrowser* {
            return m_sessions ? m_sessions->AccountSession(key) : nullptr;
        };
        env.bidPage = [this](const QString& account, const QString& task) -> ScriptedBrowser* {
            return m_sessions ? m_sessions->BidPage(account, task) : nullptr;
        };
        env.releaseBidPage = [this](const QString& task) {
            if (m_sessions) m_sessions->ReleaseBidPage(task);
        };
        return env;
    };
    m_yahoo = std::make_unique<YahooEngine>(withSessions(MakeEngineDeps(ctx, browsers)));
    m_rakuten = std::make_unique<RakutenEngine>(withSessions(MakeEngineDeps(ctx, browsers)));

    // From here on other starts see this instance and can hand addresses to it.
    // Ended by a signal while the settings, the task list or the web access were loading.
    if (m_shutDown) return kExitNormal;
    if (!m_registration.Register(title))
        ctx.console.WriteDebugLog(QStringLiteral("x Instance entry could not be published"));
    // 5, 6: the web pane.
    if (m_window) {
        m_window->AttachWebPane(*m_sessions->MainBrowser);
        m_window->SetBrowserSessions(m_sessions.get());
        SetHandOverHandler([this](const QString& text) { m_window->ShowHandedOverText(text); });
    }
    // 7: the start lines of the console.
    WriteStartLines();

    if (bidMode) {
        CommandLineBidDeps deps;
        deps.engineFor = [this](const QString& site) { return EngineFor(site); };
        deps.waitMs = [](int ms) { WaitMs(ms); };
        const int code = RunCommandLineBid(ctx, deps);
        Shutdown();
        EndCommandLineBid(code);
    }

    // 8: the tray (created with the windows) and the tour.
    CreateTour();
    // 9: the splash lines after the settings; the saved searches, read on the main browser
    // (a login on the bidding browser), then the search menu rebuilt from what was read.
    std::function<int()> sync = syncSavedSearches;
    if (!sync)
        sync = [this, &ctx] {
            const int read = SyncSavedSearches(ctx, *m_sessions->MainBrowser,
                                               *m_sessions->BiddingBrowser);
            if (read >= 0 && m_window) m_window->Form().RebuildSavedSearchMenu();
            return read;
        };
    RunSplashSettingsSteps(ctx, sync);
    // 10: the first run opens the options dialog.
    if (ctx.settings.firstRun && m_window) {
        m_window->CloseSplash();
        if (openFirstRunOptions)
            openFirstRunOptions();
        else
            m_window->OpenOptions(true);
    }
    // 11: "/url" shows the item, else the web pane shows the site's top page ("/auto" follows
    // once the window is shown, so that the tour arranges a visible window).
    if (!ctx.startup.autoStart) {
        if (m_window) {
            // "/url" with an auction shows its item; otherwise the site's top page.
            if (!HandOverAddress(ctx, ctx.startup.startUrl).isEmpty())
                m_window->ShowHandedOverText(ctx.startup.startUrl);
            else
                m_window->ShowSiteTopPage();
        } else if (!ctx.startup.startUrl.isEmpty()) {
            ShowHandedOverItem(ctx.startup.startUrl);
        }
    }
    // 12, 13: the window shown, the splash closed, the display refresh started.
    if (m_window && !m_shutDown && !m_closeRequested) {
        if (onWindowShown) onWindowShown();
        m_window->ShowMainWindow();
    }
    if (ctx.startup.autoStart && !m_shutDown) {
        if (startTour)
            startTour();
        else
            m_tour->StartTour(true);
    }
    if (!m_shutDown && !m_closeRequested) qApp->exec();
    if (m_closeRequested) RunCloseSequence();
    Shutdown();
    return kExitNormal;
}

namespace {

QtMessageHandler g_engineQuietNext = nullptr;

void EngineQuietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type != QtFatalMsg && IsBrowserEngineDiagnostic(context.category, message)) return;
    if (g_engineQuietNext) g_engineQuietNext(type, context, message);
}

bool DebugSwitchGiven(int argc, char** argv) {
    QStringList words;
    for (int i = 1; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
    return !OptionPresent(words, QStringLiteral("/debug")).isEmpty();
}

} // namespace

bool IsBrowserEngineDiagnostic(const char* category, const QString& message) {
    const QLatin1String name(category ? category : "");
    // The engine's categories (its context report, compositor, ...) and the pages' console.
    if (name.startsWith(QLatin1String("qt.webengine")) || name == QLatin1String("js"))
        return true;
    // Notices the engine writes without a category of its own.
    static const char* const kTexts[] = {
        "WebEngineContext used before QtWebEngineCore::initialize()",
        "Sandboxing disabled by user.",
        "Release of profile requested but WebEnginePage still not deleted.",
    };
    for (const char* text : kTexts)
        if (message.startsWith(QLatin1String(text))) return true;
    return false;
}

void QuietBrowserEngine(bool debug) {
    if (debug) return;
    // Chromium's own logging: fatal messages only (its errors and warnings are diagnostics).
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level")) {
        if (!flags.isEmpty()) flags += ' ';
        flags += "--log-level=3";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    static bool installed = false;
    if (installed) return;
    installed = true;
    g_engineQuietNext = qInstallMessageHandler(EngineQuietHandler);
}

int ProgramMain(int argc, char** argv, const std::function<void(Program&)>& configure) {
    // Local-time conversions read the zone once instead of at every conversion.
    PinLocalTimeZone();
    // The engine's diagnostics are for "/debug" runs; decided before anything of Qt starts.
    QuietBrowserEngine(DebugSwitchGiven(argc, argv));
    // Without a display the windows are drawn off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine's sandbox refuses to run as root; only then is it turned off.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // As the engine's documentation asks: contexts shared, set before the application object
    // (which then creates the shared context the engine renders with).
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    Program program;
    program.displayAvailable = DisplayAvailable();
    if (configure) configure(program);
    return program.Run(arguments, QCoreApplication::applicationFilePath());
}

bool DisplayAvailable() {
    // Drawn off screen (no display) or on no screen at all: nobody would see a window.
    const QString platform = QGuiApplication::platformName();
    return !platform.isEmpty() && platform != QLatin1String("offscreen") &&
           platform != QLatin1String("minimal");
}

} // namespace qv
