#include "program/Program.h"

#include "app/CommandLineBid.h"
#include "app/Console.h"
#include "app/Registry.h"
#include "app/Settings.h"
#include "app/StartupSequence.h"
#include "app/SystemIntegration.h"
#include "app/WebAccess.h"
#include "sites/AuctionUrl.h"
#include "sites/BidEngine.h"
#include "sites/RakutenBid.h"
#include "sites/YahooBid.h"
#include "notify/KeepAwake.h"
#include "notify/SendMail.h"
#include "tour/Registration.h"
#include "tour/Shutdown.h"
#include "tour/Tour.h"
#include "tour/TourWindow.h"
#include "util/File.h"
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

void WriteOut(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// ProgramHost

MsgAnswer ProgramHost::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) {
    WriteOut(stderr, text);
    return HeadlessHost::MessageBox(text, icon, buttons);
}

void ProgramHost::SetConsoleText(const QString& text) {
    // Every console write ends the pane with the new line; that line is what is echoed.
    const QString previous = consoleText;
    HeadlessHost::SetConsoleText(text);
    if (!echoConsole || text.isEmpty() || text == previous) return;
    const qsizetype br = text.lastIndexOf(QStringLiteral("\r\n"));
    WriteOut(stdout, br >= 0 ? text.mid(br + 2) : text);
}

// ---------------------------------------------------------------------------------------------
// Program

// Without a window the tour's window calls are recorded, and the window's close follows the
// tour: when the tour has ended (its timer button goes up) or asks to close, the program closes.
class ProgramTourWindow final : public HeadlessTourWindow {
public:
    explicit ProgramTourWindow(Program& program) : m_program(program) {}
    void SetTimerButton(bool down, const QString& picture) override {
        HeadlessTourWindow::SetTimerButton(down, picture);
        if (down) {
            m_touring = true;
        } else if (m_touring) {
            m_touring = false;
            // After the tour's own stop (and a shutdown request that may follow it) has run.
            QTimer::singleShot(0, qApp, [this] { m_program.Close(false); });
        }
    }
    void CloseAndEndSilently() override {
        HeadlessTourWindow::CloseAndEndSilently();
        m_program.Close(false);
    }
    void CloseMainWindowForShutdown() override {
        HeadlessTourWindow::CloseMainWindowForShutdown();
        m_program.Close(true);
    }

private:
    Program& m_program;
    bool m_touring = false;
};

Program::Program(WindowHost* host) {
    if (!host) {
        m_ownHost = std::make_unique<ProgramHost>();
        host = m_ownHost.get();
    }
    m_host = host;
    m_ctx = std::make_unique<AppContext>(m_clock, *m_host);
    m_handOver = [this](const QString& text) { ShowHandedOverItem(text); };
    m_registration.SetHandler([this](const QString& text) {
        if (m_handOver) m_handOver(text);
    });
}

Program::~Program() {
    Shutdown();
    // The tour holds the engines, the engines hold pointers into the sessions: in that order.
    m_tour.reset();
    m_yahoo.reset();
    m_rakuten.reset();
    m_sessions.reset();
}

BidEngine* Program::EngineFor(const QString& site) {
    if (site == QStringLiteral("YAHOO")) return m_yahoo.get();
    if (site == QStringLiteral("RAKUTEN")) return m_rakuten.get();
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
}

void Program::WriteStartLines() {
    AppContext& ctx = *m_ctx;
    const StartupState& s = ctx.startup;
    SystemDescription sys;
    DescribeOperatingSystem(sys);
    sys.browserVersion = s.engineVersion;
    sys.browserEmulation = QString::number(s.browserEmulation);
    sys.documentMode = QString::number(s.documentMode);
    sys.maxConnections = QString::number(s.maxConnections);
    ctx.console.WriteDebugLogHeader(sys);

    const QDateTime now = ctx.clock.Now();
    ctx.console.WriteConsoleLine(m_host->Caption() + QStringLiteral(" を起動しました。"));
    ctx.console.WriteConsoleLine(
        QStringLiteral("現在、") + now.toString(QStringLiteral("yyyy/MM/dd(")) +
        JapaneseWeekday(now.date()) + now.toString(QStringLiteral(") HH:mm:ss")) +
        QStringLiteral(" です。"));
    ctx.console.WriteConsoleLine(sys.osName + QLatin1Char('(') + sys.processorWidth +
                                 QStringLiteral(") / IE ") + sys.browserVersion +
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
    const QString unwrapped = UnwrapAffiliateLink(text, ctx.hosts);
    const RecognisedAuction auction = RecogniseAuction(unwrapped, ctx.hosts);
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
    Shutdown();
    if (qApp) qApp->quit();
}

void Program::Close(bool shutdown) {
    m_powerOffAfterClose = m_powerOffAfterClose || shutdown;
    m_closeRequested = true;
    if (qApp) qApp->quit();
}

void Program::CreateTour() {
    AppContext& ctx = *m_ctx;
    m_tourWindow = std::make_unique<ProgramTourWindow>(*this);
    m_tray = std::make_unique<HeadlessTray>();
    m_sound = std::make_unique<HeadlessSound>();
    m_keepAwake = std::make_unique<ScreenSaverKeepAwake>();
    m_mail = std::make_unique<CurlMailTransport>();
    m_tour = std::make_unique<Tour>(MakeTourDeps(
        ctx, *m_tourWindow, *m_tray, *m_sound, m_keepAwake.get(),
        [this](const QString& site) { return EngineFor(site); }, m_sessions->MainBrowser.get(),
        m_sessions->BiddingBrowser.get(), m_mail.get(),
        [] { return InstanceCount(QStringLiteral("QUORVIN*"), false); }));
    ConnectTourToContext(ctx, *m_tour);
}

int Program::Run(const QStringList& arguments, const QString& programPath) {
    AppContext& ctx = *m_ctx;
    const StartUpResult start = StartUp(ctx, arguments, programPath, SystemInstanceProbe());
    if (!start.proceed) {
        // A refused command-line bid is a run that never started (nothing on standard output).
        if (start.exitStatus == kExitRefused && ctx.startup.commandLineBidMode)
            return kCmdBidExitNotStarted;
        return start.exitStatus;
    }
    const bool bidMode = ctx.startup.commandLineBidMode;
    if (m_ownHost) m_ownHost->echoConsole = !bidMode;
    // A command-line bid keeps the signals' own action: SIGTERM or SIGINT ends the process at
    // once, so that a cut-short wait can never turn into an early bid. Its entry is left to be
    // dropped as stale by the next reader.
    if (!bidMode) InstallSignalHandlers();

    RunModeHooks hooks;
    hooks.createSessions = [this] { CreateSessions(); };
    hooks.engineVersion = [] { return BrowserProfile::EngineVersion(); };
    InitialiseRunModeData(ctx, hooks);
    Registry registry;
    RecordInstallationFolder(registry, ctx.startup.programFolder);

    const QString title = TitleMarker(RunModeWord(ctx.startup.runMode), ProgramVersionText());
    QString caption = title;
    if (ctx.startup.debugMode) caption += QStringLiteral(" Debug");
    if (m_ownHost) m_ownHost->caption = caption;

    LoadSettingsOptions load;
    load.anotherInstanceRunning = InstanceCount(QStringLiteral("QUORVIN*"), false) > 0;
    LoadSettings(ctx, load);
    BrowserNetworkHooks net;
    net.applyProxy = [](const QString& proxy) { BrowserProfile::ApplyProxySetting(proxy); };
    net.setReferer = [this](const QString& address) {
        for (BrowserSession* s : {m_sessions->MainBrowser.get(), m_sessions->BiddingBrowser.get(),
                                  m_sessions->TestBrowser.get()})
            s->SetRefererAddress(address);
    };
    StartWebAccess(ctx, net);

    EngineBrowsers browsers{m_sessions->MainBrowser.get(), m_sessions->BiddingBrowser.get(),
                            m_sessions->TestBrowser.get()};
    m_yahoo = std::make_unique<YahooEngine>(MakeEngineEnv(ctx, browsers));
    m_rakuten = std::make_unique<RakutenEngine>(MakeEngineEnv(ctx, browsers));

    // From here on other starts see this instance and can hand addresses to it.
    // Ended by a signal while the settings, the task list or the web access were loading.
    if (m_shutDown) return kExitNormal;
    if (!m_registration.Register(title))
        ctx.console.WriteDebugLog(QStringLiteral("x Instance entry could not be published"));
    WriteStartLines();

    if (bidMode) {
        CommandLineBidDeps deps;
        deps.engineFor = [this](const QString& site) { return EngineFor(site); };
        deps.waitMs = [](int ms) { WaitMs(ms); };
        const int code = RunCommandLineBid(ctx, deps);
        Shutdown();
        EndCommandLineBid(code);
    }

    CreateTour();
    if (ctx.startup.autoStart) {
        if (startTour)
            startTour();
        else
            m_tour->StartTour(true);
    } else if (!ctx.startup.startUrl.isEmpty()) {
        ShowHandedOverItem(ctx.startup.startUrl);
    }
    if (!m_shutDown && !m_closeRequested) qApp->exec();
    if (m_closeRequested && !SaveSettings(ctx))
        ctx.console.WriteConsoleLine(QStringLiteral("設定ファイルを保存できませんでした。"));
    Shutdown();
    if (m_powerOffAfterClose)
        RunShutdownCommand(ctx.settings,
                           [&ctx](const QString& line) { ctx.console.WriteDebugLog(line); });
    return kExitNormal;
}

int ProgramMain(int argc, char** argv, const std::function<void(Program&)>& configure) {
    // Local-time conversions read the zone once instead of at every conversion.
    PinLocalTimeZone();
    // Without a display the windows are drawn off screen.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The browser engine's sandbox refuses to run as root; only then is it turned off.
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    if (!arguments.isEmpty()) arguments.removeFirst();
    Program program;
    if (configure) configure(program);
    return program.Run(arguments, QCoreApplication::applicationFilePath());
}

} // namespace qv
