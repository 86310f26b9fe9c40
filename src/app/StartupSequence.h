#pragma once
// The program's entry sequence before any window: command line, data folder, run mode, the
// instance rules (refuse a second start, or hand a context-menu start's address to the running
// instance), the web-API marker clean-up of the first MULTI instance; then the run-mode data of
// the main window's load, and the launcher script of the browser's context-menu entry.
#include "store/Startup.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace qv {

struct AppContext;

// What the instance rules look at.
struct InstanceFacts {
    RunMode mode = RunMode::Single;
    qint16 multiplex = 1;
    bool otherProcessRunning = false; // another process of the same program file
    bool contextStart = false;        // "/context" on the command line
    // Instances by title marker, the starting process left out.
    int countAll = 0;      // "QUORVIN*"
    int countSingle = 0;   // "QUORVIN SINGLE*"
    int countPortable = 0; // "QUORVIN PORTABLE*"
};

enum class InstanceAction {
    Start,    // go on with the start
    HandOver, // give the "/url" value to the running instance and end without a message
    Refuse,   // show the warning (its lines) and end
};

struct InstanceDecision {
    InstanceAction action = InstanceAction::Start;
    QStringList lines; // the warning's lines, in order (Refuse only)
    bool operator==(const InstanceDecision&) const = default;
};

// The instance rules table, in its order.
InstanceDecision DecideInstanceRule(const InstanceFacts& facts);

// What the start asks of the world outside the process (tests replace it).
struct InstanceProbe {
    std::function<bool()> otherProcessRunning;
    // InstanceCount(pattern, false).
    std::function<int(const QString& pattern)> instanceCount;
    // ForwardToRunningInstance(executable path, title pattern, text).
    std::function<void(const QString&, const QString&, const QString&)> forward;
    // A restart's wait for its predecessors (WaitForPredecessors with this program file).
    std::function<void(const std::vector<qint64>&)> waitForPredecessors;
};
// The real one: the process list, the instance registry and the hand-over socket.
InstanceProbe SystemInstanceProbe();

// Exit statuses of a start that ends in StartUp.
constexpr int kExitHandedOver = 0; // the address went to the running instance
constexpr int kExitRefused = 3;    // a second instance was refused (the warning was shown)

struct StartUpResult {
    bool proceed = true; // false: the process ends now with exitStatus
    int exitStatus = 0;
    InstanceDecision decision;
};

// The entry sequence: the switches of `words` (the command line after the program name), the
// data folder beside `programPath` or the user's, the run mode, the instance rules (a refusal
// shows one warning box through ctx.host, its lines joined with "\n"), and the emptying of the
// "Interval" folder by the first MULTI instance. ctx.startup holds the result. The caller then
// goes on with command-line bid mode or the normal start.
StartUpResult StartUp(AppContext& ctx, const QStringList& words, const QString& programPath,
                      const InstanceProbe& probe);

// What InitialiseRunModeData needs from the browser layer (the core does not link it).
struct RunModeHooks {
    // Creates the three browser sessions (MainBrowser, TestBrowser, BiddingBrowser).
    std::function<void()> createSessions;
    // The embedded engine's version text ("108.0.5359.220"); empty when there is none.
    std::function<QString()> engineVersion;
};

// The first step of the main window's load, in order: the browser sessions (hook), the folder
// tree, the debug log name, the user agent and engine version, the media, language,
// program-files and task-list folders, the program executable name and the browser-engine
// values of section OPTION ("BROWSER MODE AUTO", "BROWSER MODE", "DOCUMENT MODE AUTO",
// "DOCUMENT MODE", "MAX CONNECTIONS") applied to the registry layer. The web-service clients
// are prepared by StartWebAccess once the settings are loaded.
void InitialiseRunModeData(AppContext& ctx, const RunModeHooks& hooks = {});

// Records the program folder as value "Path" of the machine-wide key
// "SOFTWARE\Lumenvale\Quorvin" of the registry layer when it differs (the key is created when
// needed); failures are ignored. Returns whether the value was written.
class Registry;
bool RecordInstallationFolder(Registry& registry, const QString& programFolder);

// The program folder as the launcher script writes it: every "\" turned into "/", then ":/"
// into ":\\"; a double quote is escaped so that it cannot end the script's string.
QString ScriptProgramFolder(const QString& programFolder);
// The 22 lines of the context-menu launcher script (CR LF, an empty line after lines 16 to 21),
// for the program folder and executable file name.
QByteArray ContextMenuScript(const QString& programFolder, const QString& executableName);
// Replaces the file at `path` with the script for the running program (written atomically).
bool WriteContextMenuScript(const QString& path, const StartupState& startup);

} // namespace qv
