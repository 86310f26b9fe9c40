#include "app/StartupSequence.h"

#include "app/AppContext.h"
#include "app/BrowserEngineSetup.h"
#include "system/Instances.h"
#include "store/Registry.h"
#include "system/Restart.h"
#include "store/Settings.h"
#include "store/SettingsStore.h"
#include "ports/WindowHost.h"
#include "util/AtomicWrite.h"
#include "util/Codec.h"
#include "web/PageFetcher.h"

#include <QFileInfo>
#include <QSysInfo>

namespace qv {

namespace {

const QString kAlreadyRunning = QStringLiteral("本アプリケーションは、既に起動しています。");
const QString kHowToAllow =
    QStringLiteral("多重起動するには、環境設定で\"多重起動を許可する\"にチェックを入れて下さい。");

InstanceDecision Refuse(QStringList lines) {
    return {InstanceAction::Refuse, std::move(lines)};
}

} // namespace

// The first matching rule decides. A context start is handed over before the mode is looked at, so
// even a portable or single-start program passes its address on when another process of it runs.
InstanceDecision DecideInstanceRule(const InstanceFacts& f) {
    if (f.otherProcessRunning) {
        if (f.contextStart) return {InstanceAction::HandOver, {}};
        // Must come before the multiplex test: portable mode carries multiplex 0 and would
        // otherwise get the message that points to the settings.
        if (f.mode == RunMode::Portable)
            return Refuse({QStringLiteral("\"SaveHere.INI\"を利用したポータブルモードで使用して"
                                          "いるため、多重起動できません。")});
        if (f.multiplex == 0)
            return Refuse({kAlreadyRunning, QStringLiteral("現在の設定では多重起動できません。"),
                           kHowToAllow});
        return {};
    }
    // No process of this program file was found, but title markers can still reveal other
    // instances. MULTI accepts further MULTI instances, so it tests two separate counts: with two
    // MULTI instances open, countAll is 2 and MULTI starts, while SINGLE refuses.
    switch (f.mode) {
    case RunMode::Single:
        if (f.countAll > 0)
            return Refuse({kAlreadyRunning,
                           QStringLiteral("現在は単独起動モードなので多重起動できません。"),
                           kHowToAllow});
        break;
    case RunMode::Multi:
        if (f.countSingle > 0)
            return Refuse(
                {QStringLiteral("既に単独起動版の Quorvin が起動しています。"),
                 QStringLiteral("単独起動版が既に起動している場合は多重起動できません。")});
        if (f.countPortable > 0)
            return Refuse(
                {QStringLiteral("既にポータブル版の Quorvin が起動しています。"),
                 QStringLiteral("ポータブル版が既に起動している場合は多重起動できません。")});
        break;
    case RunMode::Portable:
        if (f.countAll > 0)
            return Refuse({kAlreadyRunning, QStringLiteral("ポータブル版は多重起動できません。")});
        break;
    }
    return {};
}

InstanceProbe SystemInstanceProbe() {
    InstanceProbe p;
    p.otherProcessRunning = [] { return OtherProcessRunning(); };
    p.instanceCount = [](const QString& pattern) { return InstanceCount(pattern, false); };
    p.forward = [](const QString& exe, const QString& pattern, const QString& text) {
        ForwardToRunningInstance(exe, pattern, text);
    };
    p.waitForPredecessors = [](const std::vector<qint64>& pids) {
        WaitForPredecessors(pids, OwnExecutable());
    };
    return p;
}

StartUpResult StartUp(AppContext& ctx, const QStringList& words, const QString& programPath,
                      const InstanceProbe& probe) {
    StartupState& s = ctx.startup;
    // The switches first: "/bid" counts only without "/context".
    ParseCommandLine(words, s);
    const QFileInfo program(programPath);
    s.programFolder = program.absolutePath();
    s.programExecutable = program.fileName();
    s.resourceFolder = ResourceFolder(s.programFolder);

    const DataFolderChoice data = ChooseDataFolder(s.programFolder);
    s.dataFolder = data.folder;
    s.portable = data.portable;
    ReadRunMode(s);

    // A restart: the instances it replaces end first (bounded), so that they are not counted.
    if (!s.restartAfter.isEmpty() && probe.waitForPredecessors) {
        const std::vector<qint64> pids = ParseRestartAfter(s.restartAfter);
        if (!pids.empty()) probe.waitForPredecessors(pids);
    }

    InstanceFacts facts;
    facts.mode = s.runMode;
    facts.multiplex = s.multiplex;
    facts.contextStart = s.contextStart;
    facts.otherProcessRunning = probe.otherProcessRunning && probe.otherProcessRunning();
    auto count = [&](const char* pattern) {
        return probe.instanceCount ? probe.instanceCount(QString::fromLatin1(pattern)) : 0;
    };
    if (!facts.otherProcessRunning) {
        // The counts matter only when the process list shows nobody.
        facts.countAll = count("QUORVIN*");
        facts.countSingle = count("QUORVIN SINGLE*");
        facts.countPortable = count("QUORVIN PORTABLE*");
    }

    StartUpResult result;
    result.decision = DecideInstanceRule(facts);
    switch (result.decision.action) {
    case InstanceAction::HandOver:
        if (probe.forward)
            probe.forward(s.programFolder + QLatin1Char('/') + s.programExecutable,
                          QStringLiteral("QUORVIN *"), s.startUrl);
        result.proceed = false;
        result.exitStatus = kExitHandedOver;
        return result;
    case InstanceAction::Refuse:
        ctx.host.MessageBox(result.decision.lines.join(QLatin1Char('\n')), MsgIcon::Warning,
                            MsgButtons::Ok);
        result.proceed = false;
        result.exitStatus = kExitRefused;
        return result;
    case InstanceAction::Start:
        break;
    }

    if (s.runMode == RunMode::Multi) {
        const int others = facts.otherProcessRunning ? count("QUORVIN*") : facts.countAll;
        if (ShouldClearIntervalFolder(s.runMode, others)) ClearIntervalFolder(s.IntervalFolder());
    }
    return result;
}

void InitialiseRunModeData(AppContext& ctx, const RunModeHooks& hooks) {
    StartupState& s = ctx.startup;
    if (hooks.createSessions) hooks.createSessions();
    CreateFolderTree(s.dataFolder, s.portable);
    SetUpDebugLog(s, ctx.clock.Now());

    // The user agent of direct fetches follows the engine's version, as the browser's does.
    s.engineVersion = hooks.engineVersion ? hooks.engineVersion() : QString();
    const int engineMajor = IeMajorVersion(s.engineVersion);
    const QString kernel = QSysInfo::kernelVersion();
    const QString osVersion =
        kernel.section(QLatin1Char('.'), 0, 1).section(QLatin1Char('-'), 0, 0);
    Registry registry;
    s.userAgent = UserAgentString(engineMajor, osVersion, PostPlatformNames(registry));
    if (ctx.fetcher) ctx.fetcher->SetUserAgent(s.userAgent);

    s.systemMediaFolder = QStringLiteral("/usr/share/sounds");
    s.languageFolder = ResourceFolderOf(s) + QStringLiteral("/Language");
    s.programFilesFolder = QStringLiteral("/usr/bin");

    // The browser-engine values of section OPTION, read before the settings are loaded.
    SettingsStore store(s);
    const QString option = QStringLiteral("OPTION");
    auto readBool = [&](const char* key, bool def) {
        return ReadBool(store.Read(option, QString::fromLatin1(key), BoolText(def)), def);
    };
    auto readInt = [&](const char* key, int def) {
        return ReadInt(store.Read(option, QString::fromLatin1(key), QString::number(def)), def,
                       INT32_MIN, INT32_MAX);
    };
    BrowserEngineOptions engine;
    engine.browserModeAuto = readBool("BROWSER MODE AUTO", true);
    engine.browserMode = readInt("BROWSER MODE", 8);
    engine.documentModeAuto = readBool("DOCUMENT MODE AUTO", true);
    engine.documentMode = readInt("DOCUMENT MODE", 8);
    engine.maxConnections = readInt("MAX CONNECTIONS", 6);
    const BrowserEngineValues values =
        ConfigureBrowserEngine(registry, engineMajor, engine, true, s.programExecutable);
    s.browserEmulation = values.browserEmulation;
    s.documentMode = values.documentCompatibleMode;
    s.maxConnections = values.maxConnectionsPerServer;
}

// Comparing first avoids a write for an unchanged folder. False means either that the value
// already matched or that the write reported failure.
bool RecordInstallationFolder(Registry& registry, const QString& programFolder) {
    const QString key = QStringLiteral("SOFTWARE\\Lumenvale\\Quorvin");
    const QString name = QStringLiteral("Path");
    if (registry.ReadString(RegistryRoot::LocalMachine, key, name) == programFolder) return false;
    return registry.WriteString(RegistryRoot::LocalMachine, key, name, programFolder);
}

// Example: C:\Tools\Qv becomes C:/Tools/Qv, then C:\\Tools/Qv, which the script reads as
// C:\Tools/Qv. The quote's escape is added last, because the first replacement would turn its
// backslash into a slash.
QString ScriptProgramFolder(const QString& programFolder) {
    QString folder = programFolder;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    folder.replace(QStringLiteral(":/"), QStringLiteral(":\\\\"));
    // A quote in a folder name would end the script's string and run the rest as script.
    folder.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return folder;
}

QByteArray ContextMenuScript(const QString& programFolder, const QString& executableName) {
    // Drops the last suffix; ".exe" is put back below, so "quorvin" and "quorvin.exe" give the
    // same command.
    const QString base = QFileInfo(executableName).completeBaseName();
    // The escaped quotes around folder and file name keep a path with spaces in one piece. The two
    // zeros ask WshShell.Run for a hidden window and no waiting.
    auto run = [&](const char* variable) {
        return QStringLiteral(" WshShell.Run(\"\\\"\" + p + \"/") + base +
               QStringLiteral(".exe\\\" /url \" + ") + QLatin1String(variable) +
               QStringLiteral(" + \" /context \" + EventType,0,0);");
    };
    // The script prefers the parent element's link, which covers an image inside a link, then the
    // clicked element's own. With neither, PullLink is undefined, which compares equal to null in
    // script, and the page's address is used. Adding or removing a line here shifts the numbers
    // tested in the loop below.
    const QStringList lines = {
        QStringLiteral("<script type=\"text/javascript\">"),
        QStringLiteral("var p = \"") + ScriptProgramFolder(programFolder) + QStringLiteral("\";"),
        QStringLiteral("var WshShell = new ActiveXObject(\"WScript.Shell\");"),
        QStringLiteral("var parentwin = external.menuArguments;"),
        QStringLiteral("var parentdoc = parentwin.document;"),
        QStringLiteral("var srcEvent = parentwin.event;"),
        QStringLiteral("var srcObj = srcEvent.srcElement;"),
        QStringLiteral("var EventType = srcEvent.type;"),
        QStringLiteral("var sel = parentdoc.selection;"),
        QStringLiteral("var PullUrl = parentwin.document.URL;"),
        QStringLiteral("var PullLink = srcObj.href;"),
        QStringLiteral("var PullHref = srcObj.parentElement.href;"),
        QString(),
        QStringLiteral("if(PullHref != undefined)PullLink = PullHref;"),
        QString(),
        QStringLiteral("if(PullLink != null){"),
        run("PullLink"),
        QStringLiteral("} else {"),
        run("PullUrl"),
        QStringLiteral("}"),
        QString(),
        QStringLiteral("</script>"),
    };
    QString text;
    for (int i = 0; i < lines.size(); ++i) {
        text += lines[i] + QStringLiteral("\r\n");
        const int number = i + 1;
        // Numbers count from 1, so the six lines from the PullLink test to the empty one before
        // the closing tag get a second line break: 22 lines, 28 breaks.
        if (number >= 16 && number <= 21) text += QStringLiteral("\r\n");
    }
    return ToShiftJis(text);
}

bool WriteContextMenuScript(const QString& path, const StartupState& startup) {
    return WriteFileAtomically(path,
                               ContextMenuScript(startup.programFolder, startup.programExecutable));
}

} // namespace qv
