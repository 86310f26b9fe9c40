/*
 * Runs both ends of a restart. In the running process, RestartProgram collects the other
 * instances, puts two rounds of requests to them and, only when each has agreed to close, passes
 * its own pid and theirs through RestartArguments to the start call. The instances asked form
 * their replies with AnswerInstanceRequest. In the new process, ParseRestartAfter turns the
 * argument's value back into pids and WaitForPredecessors polls until those are gone. Nothing is
 * stored between calls: the outcome travels in RestartOutcome, and the pid list in the argument.
 */
#include "system/Restart.h"

#include "util/File.h"

#include <QElapsedTimer>
#include <QProcess>

#include <algorithm>

namespace qv {

QString AnswerInstanceRequest(const QString& request, bool touring,
                              const std::function<void()>& close) {
    if (request == kRequestTouring) return touring ? kReplyTouring : kReplyIdle;
    if (request == kRequestCloseForRestart) {
        // A tour is never cut short by another instance's restart.
        if (touring) return kReplyTouring;
        // Runs before the reply is returned, so the callback must not end the program on the spot:
        // the asker would get no kReplyClosing and would count this instance as silent.
        if (close) close();
        return kReplyClosing;
    }
    return {};
}

RestartDeps SystemRestartDeps() {
    RestartDeps d;
    d.instances = [] { return LiveInstances(); };
    d.ask = [](const InstanceEntry& e, const QString& request) { return AskInstance(e, request); };
    d.startDetached = [](const QString& program, const QStringList& arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return d;
}

QStringList RestartArguments(const std::vector<qint64>& waitFor) {
    QStringList pids;
    for (qint64 pid : waitFor)
        pids << QString::number(pid);
    return {QStringLiteral("/restart-after=") + pids.join(QLatin1Char(','))};
}

RestartOutcome RestartProgram(const QString& executable, qint64 ownPid, const RestartDeps& deps) {
    RestartOutcome out;
    // The own entry is dropped because this process would otherwise ask itself to close. With no
    // other instance both rounds are empty and the start follows at once.
    std::vector<InstanceEntry> others;
    if (deps.instances)
        for (InstanceEntry& e : deps.instances())
            if (e.pid != ownPid) others.push_back(std::move(e));

    auto ask = [&](const InstanceEntry& e, const QString& request) -> std::optional<QString> {
        // A missing ask call counts as no reply, so any other instance then blocks the restart.
        return deps.ask ? deps.ask(e, request) : std::nullopt;
    };
    // First only asked: while any of them tours (or cannot say), nothing is ended.
    for (const InstanceEntry& e : others) {
        // An unknown reply text is treated like no reply at all: only an explicit kReplyIdle lets
        // the second round begin.
        const std::optional<QString> reply = ask(e, kRequestTouring);
        if (!reply || (*reply != kReplyTouring && *reply != kReplyIdle))
            out.silent.push_back(e.pid);
        else if (*reply == kReplyTouring)
            out.touring.push_back(e.pid);
    }
    if (!out.touring.empty()) {
        out.status = RestartStatus::OthersTouring;
        return out;
    }
    if (!out.silent.empty()) {
        out.status = RestartStatus::OthersNotAnswering;
        return out;
    }
    // Then asked to close; one that has started a tour in between goes on touring.
    for (const InstanceEntry& e : others) {
        // An empty optional equals none of the reply constants, so an instance that fell silent
        // since the first round ends up in the last branch.
        const std::optional<QString> reply = ask(e, kRequestCloseForRestart);
        if (reply == kReplyClosing)
            out.closing.push_back(e.pid);
        else if (reply == kReplyTouring)
            out.touring.push_back(e.pid);
        else
            out.silent.push_back(e.pid);
    }
    if (!out.touring.empty() || !out.silent.empty()) {
        out.status = out.touring.empty() ? RestartStatus::OthersNotAnswering
                                         : RestartStatus::OthersTouring;
        return out;
    }
    // Own pid 100 with 200 and 300 closing gives "/restart-after=100,200,300".
    std::vector<qint64> waitFor{ownPid};
    waitFor.insert(waitFor.end(), out.closing.begin(), out.closing.end());
    out.arguments = RestartArguments(waitFor);
    const bool started =
        !executable.isEmpty() && deps.startDetached && deps.startDetached(executable, out.arguments);
    out.status = started ? RestartStatus::Started : RestartStatus::StartFailed;
    return out;
}

// The refusal texts say that the changed settings are saved, so the caller has to store them
// before it tries the restart.
QString RestartRefusalText(const RestartOutcome& outcome) {
    switch (outcome.status) {
    case RestartStatus::Started:
        return {};
    case RestartStatus::OthersTouring:
        return QStringLiteral("別の Quorvin が巡回中のため、再起動しませんでした。\n"
                              "変更した設定は保存されています。巡回が終わってから Quorvin を"
                              "再起動して下さい。");
    case RestartStatus::OthersNotAnswering:
        return QStringLiteral("応答しない Quorvin があるため、再起動しませんでした。\n"
                              "変更した設定は保存されています。他の Quorvin を終了してから"
                              "再起動して下さい。");
    case RestartStatus::StartFailed:
        return QStringLiteral("Quorvin を再起動できませんでした。\n"
                              "変更した設定は保存されています。Quorvin を終了してから、"
                              "もう一度起動して下さい。");
    }
    return {};
}

// Keeps the order of first appearance: "12, 12,x,-3,40" gives 12 and 40. The limit of 64 counts
// accepted pids, not the parts that were skipped.
std::vector<qint64> ParseRestartAfter(const QString& value) {
    std::vector<qint64> pids;
    for (const QString& part : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 pid = part.trimmed().toLongLong(&ok);
        if (!ok || pid <= 0 || pid > 0x7fffffff) continue;
        if (std::find(pids.begin(), pids.end(), pid) != pids.end()) continue;
        pids.push_back(pid);
        if (pids.size() == 64) break;
    }
    return pids;
}

bool WaitForPredecessors(const std::vector<qint64>& pids, const QString& executable,
                         int timeoutMs) {
    // ProcessExecutable gives "" for a process that has gone, which would equal an empty
    // `executable`; the emptiness test keeps such a pid from looking alive until the timeout. With
    // an empty `executable` only the registry decides.
    auto anyLeft = [&] {
        for (qint64 pid : pids)
            if (!executable.isEmpty() && ProcessExecutable(pid) == executable) return true;
        for (const InstanceEntry& e : LiveInstances())
            if (std::find(pids.begin(), pids.end(), e.pid) != pids.end()) return true;
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    while (anyLeft()) {
        // Tested only after a look at the processes, so even a timeout of 0 succeeds when all have
        // already ended.
        if (timer.elapsed() >= timeoutMs) return false;
        WaitMs(50);
    }
    return true;
}

} // namespace qv
