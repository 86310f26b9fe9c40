// The restart: the new process waits for its predecessor (a real short-lived process running
// this program file), bounded; other instances are asked over their hand-over socket and none is
// ended while it tours; a handed-over text can never pose as a request; the start-up honours
// "/restart-after=" before it counts instances.
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "system/Instances.h"
#include "system/Restart.h"
#include "app/StartupSequence.h"

#include "RunUntil.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <csignal>
#include <thread>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace qv;
using namespace Qt::StringLiterals;

namespace {

using qvtest::RunUntil;

// Gives a test its own XDG_RUNTIME_DIR, so that the instance registry starts empty and real
// running instances are neither counted nor asked. m_dir has to be declared before m_env, which
// takes its value from it.
class RuntimeDir {
public:
    RuntimeDir() : m_env("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData()) {
        // The XDG rules want the runtime folder open to its owner only.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    }
    QString registry() const { return m_dir.path() + u"/Quorvin/instances"_s; }

private:
    qvtest::TempDir m_dir;
    qvtest::ScopedEnv m_env;
};

// Writes a registry entry by hand, for a process that never registers itself. The file is named
// after the pid, and an empty server stands for an instance without a socket.
void WriteEntry(const QString& folder, qint64 pid, const QString& exe, const QString& server) {
    qvtest::WriteAll(folder + u"/%1.entry"_s.arg(pid),
                     "title=QUORVIN SINGLE 3.70\npid=" + QByteArray::number(pid) +
                         "\nexe=" + exe.toUtf8() + "\nserver=" + server.toUtf8() + "\n");
}

// A copy of this test program that lives for the given time (or until SIGTERM).
struct Stand_in {
    QProcess process;
    // Starting the same program file matters: an instance is recognised by its pid together with
    // its executable, and any other program would not count as a predecessor. The switch is
    // handled at the top of main.
    explicit Stand_in(int lifeMs) {
        process.start(QCoreApplication::applicationFilePath(),
                      {u"--live-ms"_s, QString::number(lifeMs)});
    }
    // Also runs when an ASSERT leaves the test early, so a copy with a 60-second life does not
    // linger. On Unix terminate() sends SIGTERM.
    ~Stand_in() {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            process.waitForFinished(5000);
        }
    }
    qint64 Pid() const { return process.processId(); }
};

} // namespace

TEST(Restart, ParsesTheRestartAfterValue) {
    // The third case shows the filter: blanks are trimmed, the second 7 is dropped, and "x", -3,
    // 0, the empty item and the number that is too large are skipped without ending the parse, so
    // 8 is still read.
    const struct {
        QString value;
        std::vector<qint64> pids;
    } cases[] = {
        {u"123"_s, {123}},
        {u"123,456"_s, {123, 456}},
        {u" 7 , 7,x,-3,0,,99999999999,8"_s, {7, 8}},
        {QString(), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseRestartAfter(c.value), c.pids) << c.value.toStdString();
    QStringList many;
    for (int i = 1; i <= 100; ++i)
        many << QString::number(i);
    // The list is capped at 64 pids, however many are passed.
    EXPECT_EQ(ParseRestartAfter(many.join(u',')).size(), 64u);
    EXPECT_EQ(RestartArguments({12, 34}), QStringList{u"/restart-after=12,34"_s});
}

TEST(Restart, WaitsUntilThePredecessorHasEnded) {
    RuntimeDir rt;
    ASSERT_TRUE(InstanceRegistryFolder().has_value());
    Stand_in old(700);
    ASSERT_TRUE(old.process.waitForStarted());
    const qint64 pid = old.Pid();
    // Makes sure the system already reports this program for the pid. Otherwise the wait below
    // could take it for a foreign process, return at once and prove nothing.
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(pid) == OwnExecutable(); }));
    WriteEntry(rt.registry(), pid, OwnExecutable(), QString());
    // Shows that the entry counts while the process lives, which gives the 0 at the end its
    // meaning.
    ASSERT_EQ(InstanceCount(u"QUORVIN*"_s, false), 1);

    EXPECT_TRUE(WaitForPredecessors({pid}, OwnExecutable(), 30000));
    // When the wait is over, the old process is gone and so is its entry: a SINGLE start now
    // counts nobody.
    EXPECT_NE(ProcessExecutable(pid), OwnExecutable());
    EXPECT_EQ(InstanceCount(u"QUORVIN*"_s, false), 0);
}

TEST(Restart, TheWaitIsBounded) {
    RuntimeDir rt;
    Stand_in old(60000);
    ASSERT_TRUE(old.process.waitForStarted());
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(old.Pid()) == OwnExecutable(); }));
    // The copy lives 60 seconds and the limit is 200 ms, so the wait gives up with false. It must
    // not end the old process, which is still running afterwards.
    EXPECT_FALSE(WaitForPredecessors({old.Pid()}, OwnExecutable(), 200));
    EXPECT_EQ(old.process.state(), QProcess::Running);
    // A pid that runs another program (reused) is not waited for.
    EXPECT_TRUE(WaitForPredecessors({old.Pid()}, u"/no/such/program"_s, 0));
}

TEST(Restart, StartUpWaitsBeforeItCountsInstances) {
    qvtest::TempDir data;
    // Keeps the start-up away from the user's own data folder.
    qvtest::ScopedEnv xdg("XDG_DATA_HOME", QFile::encodeName(data.path()).constData());
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    QStringList calls;
    // The probe's functions log each call into one list, so its first entry tells what the
    // start-up did first. The wait is logged as the number of pids and the first of them, here
    // "wait 2 4321".
    InstanceProbe probe;
    probe.otherProcessRunning = [&] {
        calls << u"process"_s;
        return false;
    };
    probe.instanceCount = [&](const QString& p) {
        calls << p;
        return 0;
    };
    probe.waitForPredecessors = [&](const std::vector<qint64>& pids) {
        calls << u"wait %1 %2"_s.arg(pids.size()).arg(pids.empty() ? 0 : pids.front());
    };
    const StartUpResult r =
        StartUp(ctx, {u"/restart-after=4321,99"_s}, u"/opt/q/quorvin"_s, probe);
    EXPECT_TRUE(r.proceed);
    ASSERT_FALSE(calls.isEmpty());
    EXPECT_EQ(calls.front(), u"wait 2 4321"_s);
    // Without the switch nobody waits.
    calls.clear();
    AppContext plain(clock, host);
    StartUp(plain, {u"/headless"_s}, u"/opt/q/quorvin"_s, probe);
    EXPECT_FALSE(calls.join(u' ').contains(u"wait"_s));
}

TEST(Restart, AnswersOfAnInstance) {
    int closed = 0;
    auto close = [&] { ++closed; };
    // Asking about a tour changes nothing. The close callback runs only for a close request to an
    // idle instance, and a text that is no known request gets an empty reply.
    EXPECT_EQ(AnswerInstanceRequest(kRequestTouring, true, close), kReplyTouring);
    EXPECT_EQ(AnswerInstanceRequest(kRequestTouring, false, close), kReplyIdle);
    EXPECT_EQ(closed, 0);
    // The tour state counts again at the close request, so a tour begun since the first question
    // still prevents the closing.
    EXPECT_EQ(AnswerInstanceRequest(kRequestCloseForRestart, true, close), kReplyTouring);
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(AnswerInstanceRequest(kRequestCloseForRestart, false, close), kReplyClosing);
    EXPECT_EQ(closed, 1);
    EXPECT_EQ(AnswerInstanceRequest(u"https://example.com/"_s, false, close), QString());
    EXPECT_EQ(closed, 1);
}

namespace {

// Another instance, answering on a real hand-over socket (served by this process under a
// stand-in pid).
struct OtherInstance {
    // Comes first so that the private runtime folder is in place before the registration opens its
    // socket there.
    RuntimeDir rt;
    InstanceRegistration registration;
    bool touring = false;
    QStringList requests;
    int closes = 0;
    QStringList handedOver;
    // Far above the highest pid Linux gives out (4194304), so it cannot hit a real process and a
    // wait for it finds nobody.
    static constexpr qint64 kPid = 0x7ffffff0;
    OtherInstance() {
        // Requests and plain texts arrive through separate handlers and are recorded apart, so a
        // test can tell how a message was taken. Closing only raises a counter, because this
        // instance lives inside the test process.
        registration.SetRequestHandler([this](const QString& request) {
            requests << request;
            return AnswerInstanceRequest(request, touring, [this] { ++closes; });
        });
        registration.SetHandler([this](const QString& text) { handedOver << text; });
        EXPECT_TRUE(registration.Register(u"QUORVIN MULTI 3.70"_s));
    }
    InstanceEntry Entry() const {
        return {u"QUORVIN MULTI 3.70"_s, kPid, OwnExecutable(), registration.ServerPath()};
    }
};

struct Started {
    QString program;
    QStringList arguments;
    int count = 0;
};

// Replaces just the instance list and the launcher; the other operations stay those of the system,
// so the questions really go over the socket. The started object is held by reference and has to
// outlive the returned value.
RestartDeps Deps(std::vector<InstanceEntry> entries, Started& started) {
    RestartDeps d = SystemRestartDeps();
    d.instances = [entries] { return entries; };
    d.startDetached = [&started](const QString& program, const QStringList& arguments) {
        started.program = program;
        started.arguments = arguments;
        ++started.count;
        return true;
    };
    return d;
}

} // namespace

TEST(Restart, AsksOthersToCloseAndWaitsForThem) {
    OtherInstance other;
    Started started;
    const qint64 own = getpid();
    // The list contains the caller too, with no socket. If it were asked like the others it would
    // not answer and the restart would stop, so Started shows that the own pid is left out.
    InstanceEntry self{u"QUORVIN MULTI 3.70"_s, own, OwnExecutable(), QString()};
    const RestartOutcome out =
        RestartProgram(u"/opt/q/quorvin"_s, own, Deps({self, other.Entry()}, started));
    EXPECT_EQ(out.status, RestartStatus::Started);
    // The order matters: first the question about a tour, and only then the request to close.
    EXPECT_EQ(other.requests, (QStringList{kRequestTouring, kRequestCloseForRestart}));
    EXPECT_EQ(other.closes, 1);
    EXPECT_TRUE(other.handedOver.isEmpty());
    ASSERT_EQ(started.count, 1);
    EXPECT_EQ(started.program, u"/opt/q/quorvin"_s);
    // The new process gets the caller's pid as well as the closed instance's, since it has to wait
    // for both to end.
    EXPECT_EQ(started.arguments,
              QStringList{u"/restart-after=%1,%2"_s.arg(own).arg(OtherInstance::kPid)});
    EXPECT_EQ(RestartRefusalText(out), QString());
}

TEST(Restart, NothingEndsWhileAnotherInstanceTours) {
    OtherInstance other;
    other.touring = true;
    Started started;
    const RestartOutcome out = RestartProgram(u"/opt/q/quorvin"_s, getpid(),
                                              Deps({other.Entry()}, started));
    EXPECT_EQ(out.status, RestartStatus::OthersTouring);
    EXPECT_EQ(out.touring, std::vector<qint64>{OtherInstance::kPid});
    // Only asked, never told to close; nothing started.
    EXPECT_EQ(other.requests, QStringList{kRequestTouring});
    EXPECT_EQ(other.closes, 0);
    EXPECT_EQ(started.count, 0);
    EXPECT_TRUE(RestartRefusalText(out).contains(u"巡回中"_s));
}

TEST(Restart, AnInstanceThatCannotBeAskedStopsTheRestart) {
    OtherInstance answering;
    InstanceEntry silent{u"QUORVIN MULTI 3.70"_s, 4242, OwnExecutable(),
                         answering.rt.registry() + u"/4242.sock"_s}; // no such socket
    Started started;
    const RestartOutcome out = RestartProgram(u"/opt/q/quorvin"_s, getpid(),
                                              Deps({answering.Entry(), silent}, started));
    EXPECT_EQ(out.status, RestartStatus::OthersNotAnswering);
    EXPECT_EQ(out.silent, std::vector<qint64>{4242});
    // The first instance answered that it was idle, yet it is not closed: one silent instance
    // stops the restart before any close request goes out.
    EXPECT_EQ(answering.closes, 0);
    EXPECT_EQ(started.count, 0);
    EXPECT_FALSE(RestartRefusalText(out).isEmpty());
}

TEST(Restart, AFailedStartIsReported) {
    RuntimeDir rt;
    RestartDeps d;
    // With nobody to ask, the restart goes straight to the launcher, whose false must come back as
    // StartFailed with a text for the user.
    d.instances = [] { return std::vector<InstanceEntry>{}; };
    d.startDetached = [](const QString&, const QStringList&) { return false; };
    const RestartOutcome out = RestartProgram(u"/opt/q/quorvin"_s, getpid(), d);
    EXPECT_EQ(out.status, RestartStatus::StartFailed);
    EXPECT_FALSE(RestartRefusalText(out).isEmpty());
}

TEST(Restart, AHandedOverTextNeverPosesAsARequest) {
    OtherInstance other;
    // A live process of this program file owns the entry that names the socket.
    Stand_in holder(60000);
    ASSERT_TRUE(holder.process.waitForStarted());
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(holder.Pid()) == OwnExecutable(); }));
    // Forwarding needs an entry with a live process behind it, which kPid is not. The holder lends
    // its pid, while the socket named here is served by this test process.
    WriteEntry(other.rt.registry(), holder.Pid(), OwnExecutable(), other.registration.ServerPath());
    // The text imitates a request by carrying the request mark in front. It must arrive with the
    // mark removed, in the handler for plain texts, and so close nothing.
    ASSERT_TRUE(ForwardToRunningInstance(QString(), u"QUORVIN *"_s,
                                         QString(QChar(kInstanceRequestMark)) +
                                             kRequestCloseForRestart));
    // The receiving side runs in this process's own event loop, so the loop has to turn before the
    // text can arrive.
    ASSERT_TRUE(RunUntil([&] { return !other.handedOver.isEmpty(); }));
    EXPECT_EQ(other.handedOver, QStringList{kRequestCloseForRestart});
    EXPECT_TRUE(other.requests.isEmpty());
    EXPECT_EQ(other.closes, 0);
}

int main(int argc, char** argv) {
    // Stand-in for an older instance: lives the given milliseconds (or until SIGTERM).
    if (argc > 2 && std::string(argv[1]) == "--live-ms") {
        // An ignored signal stays ignored across exec, so the default action is restored to let
        // SIGTERM end the copy.
        std::signal(SIGTERM, SIG_DFL);
        // Sleeping and returning before the test framework is set up keeps the copy from running
        // the tests itself and starting further copies.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[2])));
        return 0;
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
