#pragma once
// Restarting the program (a changed setting that takes effect at the next start).
//
// The running program asks every other instance of this user, over its hand-over socket,
// whether it is touring. When one is (or one does not answer), nothing is ended: the user is
// told, and the settings take effect at the next start. Otherwise the others are asked to close
// (each saves its settings and task list as its own close does), the program starts its own
// executable again (detached, an argument list, never through a shell) with
// "/restart-after=PID,PID,..." naming itself and the instances that are closing, and then
// closes. The new process waits, bounded, until those processes have ended before it applies
// the instance rules, so that its own predecessor never refuses a SINGLE start.
#include "system/Instances.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace qv {

// The requests and their replies.
inline const QString kRequestTouring = QStringLiteral("TOURING?");
inline const QString kRequestCloseForRestart = QStringLiteral("CLOSE FOR RESTART");
inline const QString kReplyTouring = QStringLiteral("TOURING");
inline const QString kReplyIdle = QStringLiteral("IDLE");
inline const QString kReplyClosing = QStringLiteral("CLOSING");

// The answer of an instance to a request: kRequestTouring gives kReplyTouring or kReplyIdle;
// kRequestCloseForRestart gives kReplyTouring (and nothing happens) or kReplyClosing, after
// which `close` is called (the caller lets the reply go out first); anything else gets no
// reply ("").
QString AnswerInstanceRequest(const QString& request, bool touring,
                              const std::function<void()>& close);

enum class RestartStatus {
    Started,            // the new process is started; the caller closes now
    OthersTouring,      // another instance tours: nothing was ended, nothing started
    OthersNotAnswering, // another instance could not be asked: nothing was ended
    StartFailed,        // the executable could not be started (the others were asked to close)
};

struct RestartOutcome {
    RestartStatus status = RestartStatus::StartFailed;
    std::vector<qint64> touring;    // pids of instances that tour
    std::vector<qint64> silent;     // pids of instances that did not answer
    std::vector<qint64> closing;    // pids of instances that are closing
    QStringList arguments;          // the new process's arguments
};

// The outside world of the restart (tests replace it).
struct RestartDeps {
    // The live instances of this user (own entry included; it is skipped by pid).
    std::function<std::vector<InstanceEntry>()> instances;
    // AskInstance.
    std::function<std::optional<QString>(const InstanceEntry&, const QString&)> ask;
    // QProcess::startDetached(program, arguments).
    std::function<bool(const QString&, const QStringList&)> startDetached;
};
RestartDeps SystemRestartDeps();

// The arguments of the new process: "/restart-after=" + the pids joined by ",".
QStringList RestartArguments(const std::vector<qint64>& waitFor);

// The restart as described above. `executable`: the program file to start; `ownPid`: this
// process.
RestartOutcome RestartProgram(const QString& executable, qint64 ownPid,
                              const RestartDeps& deps = SystemRestartDeps());

// What the user is told when the restart did not go ahead ("" for Started).
QString RestartRefusalText(const RestartOutcome& outcome);

// The pids of a "/restart-after=" value: decimal numbers separated by ","; anything else is
// skipped; at most 64.
std::vector<qint64> ParseRestartAfter(const QString& value);

// How long a new process waits for its predecessors at most.
constexpr int kRestartWaitMs = 30000;

// Waits, with the event loop running, until none of the pids is a live process of this user
// running `executable` and none of them has a live entry in the instance registry, or until
// timeoutMs have passed. A pid that runs another program (reused) counts as ended. True when
// all ended in time.
bool WaitForPredecessors(const std::vector<qint64>& pids, const QString& executable,
                         int timeoutMs = kRestartWaitMs);

} // namespace qv
