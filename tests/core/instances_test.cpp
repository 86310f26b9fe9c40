// The instance rules, the start-up sequence with a scripted outside world, the instance
// registry with real processes of this user, the hand-over socket, and the launcher script.
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "system/Instances.h"
#include "store/Registry.h"
#include "app/StartupSequence.h"

#include "RunUntil.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace qv;
using qvtest::ReadAll;
using qvtest::TempDir;
using qvtest::WriteAll;

namespace {

// First line of several refusals. Together with kHow it is shared by the rules table and the
// StartUp test, so both compare the same wording.
const QString kAlready = QStringLiteral("本アプリケーションは、既に起動しています。");
const QString kHow =
    QStringLiteral("多重起動するには、環境設定で\"多重起動を許可する\"にチェックを入れて下さい。");

using qvtest::RunUntil;

// Each test gets its own runtime folder, so its registry starts empty.
class RuntimeDir {
public:
    // m_env is set from m_dir's path, which works because m_dir is declared first. On destruction
    // the order is reversed, so the variable's guard goes before the folder does.
    RuntimeDir() : m_env("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()).constData()) {
        // Owner-only access (0700) is what the XDG rules ask of a runtime folder.
        QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ExeOwner);
    }
    QString path() const { return m_dir.path(); }
    // Where the registry is expected below the runtime folder. This builds the path and creates
    // nothing.
    QString registry() const { return m_dir.path() + QStringLiteral("/Quorvin/instances"); }

private:
    TempDir m_dir;
    qvtest::ScopedEnv m_env;
};

// Writes an entry by hand in the registry's format: a file named after the pid with title, pid,
// exe and server lines. The server line stays empty, so the instance can be counted but offers no
// socket. Pid and exe are independent arguments, which lets a test claim an executable that the
// process does not run.
void WriteEntry(const QString& folder, qint64 pid, const QString& title, const QString& exe) {
    WriteAll(folder + QStringLiteral("/%1.entry").arg(pid),
             "title=" + title.toUtf8() + "\npid=" + QByteArray::number(pid) +
                 "\nexe=" + exe.toUtf8() + "\nserver=\n");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The rules table

TEST(DecideInstanceRule, TheWholeTable) {
    using A = InstanceAction;
    const RunMode S = RunMode::Single, M = RunMode::Multi, P = RunMode::Portable;
    const QStringList portableProcess = {QStringLiteral(
        "\"SaveHere.INI\"を利用したポータブルモードで使用しているため、多重起動できません。")};
    const QStringList multiplexOff = {kAlready,
                                      QStringLiteral("現在の設定では多重起動できません。"), kHow};
    const QStringList singleCount = {
        kAlready, QStringLiteral("現在は単独起動モードなので多重起動できません。"), kHow};
    const QStringList singleRuns = {
        QStringLiteral("既に単独起動版の Quorvin が起動しています。"),
        QStringLiteral("単独起動版が既に起動している場合は多重起動できません。")};
    const QStringList portableRuns = {
        QStringLiteral("既にポータブル版の Quorvin が起動しています。"),
        QStringLiteral("ポータブル版が既に起動している場合は多重起動できません。")};
    const QStringList portableCount = {kAlready,
                                       QStringLiteral("ポータブル版は多重起動できません。")};
    struct Case {
        const char* name;
        // The three trailing numbers are counts of other instances: all of them, those in single
        // mode, those in portable mode. {M, 1, false, false, 2, 1, 1} is a multi start while two
        // others run, one single and one portable.
        InstanceFacts facts; // mode, multiplex, process, context, all, single, portable
        A action;
        QStringList lines;
    };
    // The rows follow the order of the decision. A context start with a running process hands over
    // in every mode. Otherwise a running process leaves mode and multiplex value to decide.
    // Without a process the counts decide, and single is looked at before portable: all 2, single
    // 1, portable 1 gives the single text.
    const Case cases[] = {
        {"context with a process hands over (single)",
         {S, 0, true, true, 1, 1, 0},
         A::HandOver,
         {}},
        {"context with a process hands over (portable)",
         {P, 0, true, true, 1, 0, 1},
         A::HandOver,
         {}},
        {"context with a process hands over (multi)", {M, 1, true, true, 3, 0, 0}, A::HandOver, {}},
        {"process, portable", {P, 0, true, false, 0, 0, 0}, A::Refuse, portableProcess},
        {"process, multiplex 0", {S, 0, true, false, 0, 0, 0}, A::Refuse, multiplexOff},
        {"process, multi starts", {M, 1, true, false, 5, 0, 0}, A::Start, {}},
        {"process, multi with multiplex 2 starts", {M, 2, true, false, 1, 0, 0}, A::Start, {}},
        // The counts are not looked at while a process of this program runs.
        {"process, multi ignores a single count", {M, 1, true, false, 1, 1, 0}, A::Start, {}},
        {"no process, single, another copy runs",
         {S, 0, false, false, 1, 0, 0},
         A::Refuse,
         singleCount},
        {"no process, single, alone", {S, 0, false, false, 0, 0, 0}, A::Start, {}},
        {"no process, multi, a single instance runs",
         {M, 1, false, false, 1, 1, 0},
         A::Refuse,
         singleRuns},
        {"no process, multi, single before portable",
         {M, 1, false, false, 2, 1, 1},
         A::Refuse,
         singleRuns},
        {"no process, multi, a portable instance runs",
         {M, 1, false, false, 1, 0, 1},
         A::Refuse,
         portableRuns},
        {"no process, multi, other multi instances", {M, 1, false, false, 2, 0, 0}, A::Start, {}},
        {"no process, portable, any instance",
         {P, 0, false, false, 1, 0, 0},
         A::Refuse,
         portableCount},
        {"no process, portable, alone", {P, 0, false, false, 0, 0, 0}, A::Start, {}},
        // Without a running process "/context" is an ordinary start and meets the table.
        {"context alone starts", {S, 0, false, true, 0, 0, 0}, A::Start, {}},
        {"context, single, another copy runs",
         {S, 0, false, true, 1, 0, 0},
         A::Refuse,
         singleCount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const InstanceDecision d = DecideInstanceRule(c.facts);
        EXPECT_EQ(d.action, c.action);
        // The lines are compared in full, so an action other than Refuse must come with no lines
        // at all.
        EXPECT_EQ(d.lines, c.lines);
    }
}

// ---------------------------------------------------------------------------------------------
// StartUp with a scripted outside world

namespace {

// Stands in for the other processes of the machine. A test sets what is running, and the probe's
// functions answer from that and note what they were asked. They hold a pointer to this object, so
// it has to outlive the probe and stay where it is.
struct FakeWorld {
    bool process = false;
    // Answers by exact pattern text. A pattern that is not listed counts as 0, so a test has to
    // fill in each pattern whose count matters.
    std::map<QString, int> counts;
    QStringList asked;
    std::vector<QStringList> forwards;
    InstanceProbe Probe() {
        InstanceProbe p;
        p.otherProcessRunning = [this] { return process; };
        p.instanceCount = [this](const QString& pattern) {
            asked << pattern;
            auto it = counts.find(pattern);
            return it == counts.end() ? 0 : it->second;
        };
        // Hands nothing to anyone: it keeps the three arguments as one list, so that a test can
        // compare a hand-over in one step.
        p.forward = [this](const QString& exe, const QString& pattern, const QString& text) {
            forwards.push_back({exe, pattern, text});
        };
        return p;
    }
};

// Everything one start needs: a new program folder, a clock, a host and a context. The program
// folder is temporary, but the data folder comes from XDG_DATA_HOME and is shared by the cases of
// this process, so a case writes its own settings before it starts.
struct StartCase {
    TempDir program;
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx{clock, host};
    // A path inside the temporary folder. No file is created there; the start just needs a folder
    // and a name to work from.
    QString Exe() const { return program.file("quorvin"); }
    void Settings(const QByteArray& ini) {
        const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quorvin";
        WriteAll(data + "/SYSTEM.INI", ini);
    }
};

} // namespace

TEST(StartUp, RefusalShowsOneWarningWithItsLinesAndEnds) {
    StartCase c;
    c.Settings("[OPTION]\r\nMULTIPLEX=0\r\n");
    FakeWorld world;
    world.counts[QStringLiteral("QUORVIN*")] = 1; // a copy elsewhere runs in SINGLE
    const StartUpResult r = StartUp(c.ctx, {QStringLiteral("/auto")}, c.Exe(), world.Probe());
    EXPECT_FALSE(r.proceed);
    EXPECT_EQ(r.exitStatus, kExitRefused);
    ASSERT_EQ(c.host.messages.size(), 1u);
    // The decision's lines are joined with "\n" into one box instead of being shown one by one.
    EXPECT_EQ(c.host.messages[0].text,
              kAlready + "\n" + QStringLiteral("現在は単独起動モードなので多重起動できません。") +
                  "\n" + kHow);
    EXPECT_EQ(c.host.messages[0].icon, MsgIcon::Warning);
    // The run mode is already set when the start is refused: multiplex 0 without a SaveHere.INI
    // means single.
    EXPECT_EQ(c.ctx.startup.runMode, RunMode::Single);
    EXPECT_TRUE(world.forwards.empty());
    // No settings written by a refusal.
    EXPECT_EQ(ReadAll(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quorvin/SYSTEM.INI"),
              QByteArray("[OPTION]\r\nMULTIPLEX=0\r\n"));
}

TEST(StartUp, ContextStartHandsItsAddressOverSilently) {
    // Runs with multiplex 0 and 1, because handing over does not depend on the mode.
    for (const char* ini : {"[OPTION]\r\nMULTIPLEX=0\r\n", "[OPTION]\r\nMULTIPLEX=1\r\n"}) {
        SCOPED_TRACE(ini);
        StartCase c;
        c.Settings(ini);
        FakeWorld world;
        world.process = true;
        const StartUpResult r = StartUp(c.ctx,
                                        {QStringLiteral("/bid"), QStringLiteral("/url"),
                                         QStringLiteral("http://a.example/x"), QStringLiteral("y"),
                                         QStringLiteral("/context"), QStringLiteral("contextmenu")},
                                        c.Exe(), world.Probe());
        EXPECT_FALSE(r.proceed);
        EXPECT_EQ(r.exitStatus, kExitHandedOver);
        EXPECT_TRUE(c.host.messages.empty());
        EXPECT_FALSE(c.ctx.startup.commandLineBidMode); // "/context" never bids
        ASSERT_EQ(world.forwards.size(), 1u);
        EXPECT_EQ(world.forwards[0], (QStringList{c.Exe(), QStringLiteral("QUORVIN *"),
                                                  QStringLiteral("http://a.example/x y")}));
    }
}

TEST(StartUp, OnlyTheFirstMultiInstanceEmptiesTheIntervalFolder) {
    struct Case {
        const char* name;
        const char* ini;
        bool portable;
        bool process;
        int others; // "QUORVIN*" without the own
        bool cleared;
    };
    const Case cases[] = {
        {"first multi", "[OPTION]\r\nMULTIPLEX=1\r\n", false, false, 0, true},
        {"multi with another multi instance", "[OPTION]\r\nMULTIPLEX=1\r\n", false, false, 1,
         false},
        {"multi with a process of this program", "[OPTION]\r\nMULTIPLEX=2\r\n", false, true, 1,
         false},
        {"single", "[OPTION]\r\nMULTIPLEX=0\r\n", false, false, 0, false},
        {"portable", "", true, false, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StartCase c;
        // An empty SaveHere.INI beside the executable is enough to make the start portable, and
        // the data folder is then the program folder.
        if (k.portable) WriteAll(c.program.file("SaveHere.INI"), "");
        c.Settings(k.ini);
        const QString data = k.portable
                                 ? c.program.path()
                                 : QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + "/Quorvin";
        // Stands for a file left by an earlier run. Whether it is still there after the start
        // tells if the folder was emptied.
        const QString marker = data + "/Interval/YAHOO_1.txt";
        WriteAll(marker, "x");
        ASSERT_TRUE(QDir().mkpath(data + "/Interval/keep")); // folders are not files
        FakeWorld world;
        world.process = k.process;
        // Both patterns get the same number, so the result does not depend on which of the two the
        // start asks for.
        world.counts[QStringLiteral("QUORVIN*")] = k.others;
        world.counts[QStringLiteral("QUORVIN MULTI*")] = k.others;
        const StartUpResult r = StartUp(c.ctx, {}, c.Exe(), world.Probe());
        ASSERT_TRUE(r.proceed);
        EXPECT_EQ(!QFile::exists(marker), k.cleared);
        EXPECT_TRUE(QFileInfo(data + "/Interval/keep").isDir());
        // The cases that are not portable share one data folder, so a marker that was kept must
        // not reach the next case.
        QFile::remove(marker);
    }
    // The rule on its own: multi mode and no other instance. Single and portable never clear, even
    // with a count of 0.
    EXPECT_TRUE(ShouldClearIntervalFolder(RunMode::Multi, 0));
    EXPECT_FALSE(ShouldClearIntervalFolder(RunMode::Multi, 1));
    EXPECT_FALSE(ShouldClearIntervalFolder(RunMode::Single, 0));
    EXPECT_FALSE(ShouldClearIntervalFolder(RunMode::Portable, 0));
}

TEST(InitialiseRunModeData, SessionsFirstThenFoldersLogUserAgentAndEngineValues) {
    StartCase c;
    // One mode is taken from the settings and the other is automatic. Browser mode uses the stored
    // 7. Document mode ignores the stored 9 and follows the engine.
    c.Settings("[OPTION]\r\nBROWSER MODE AUTO=False\r\nBROWSER MODE=7\r\n"
               "DOCUMENT MODE AUTO=True\r\nDOCUMENT MODE=9\r\nMAX CONNECTIONS=10\r\n");
    FakeWorld world;
    // StartUp has to come first: it fills in the folders and the run mode that
    // InitialiseRunModeData works with.
    ASSERT_TRUE(StartUp(c.ctx, {}, c.Exe(), world.Probe()).proceed);
    // Starts as true, so the check below also fails if the hook is never called.
    bool treeExistedAtSessions = true;
    RunModeHooks hooks;
    // Looks for one folder of the tree at the moment the sessions are created; it must not exist
    // yet.
    hooks.createSessions = [&] {
        treeExistedAtSessions = QFileInfo(c.ctx.startup.dataFolder + "/Bench").exists();
    };
    // Gives a fixed version, so the derived number does not depend on the web engine in use.
    hooks.engineVersion = [] { return QStringLiteral("11.0.9600"); };
    InitialiseRunModeData(c.ctx, hooks);
    const StartupState& s = c.ctx.startup;
    EXPECT_FALSE(treeExistedAtSessions); // the sessions come first
    for (const char* sub : {"タスクリスト/バックアップ", "Log/デバッグ", "Bench", "Interval"})
        EXPECT_TRUE(QFileInfo(s.dataFolder + "/" + QString::fromUtf8(sub)).isDir()) << sub;
    // The manual clock does not move by itself, so the same name can be computed again here.
    EXPECT_EQ(s.debugLogName, MakeDebugLogName(c.clock.Now()));
    EXPECT_EQ(s.engineVersion, "11.0.9600");
    EXPECT_TRUE(s.userAgent.startsWith("Mozilla/")) << s.userAgent.toStdString();
    EXPECT_EQ(s.languageFolder, c.program.path() + "/Language");
    // Browser mode from the setting (7), document mode from the engine (11), 10 connections,
    // written for this program's executable name.
    EXPECT_EQ(s.browserEmulation, 7000u);
    // The two numbers scale differently: browser mode 7 gives 7 * 1000 = 7000, document mode 11
    // gives 11 * 10000 = 110000.
    EXPECT_EQ(s.documentMode, 110000u);
    EXPECT_EQ(s.maxConnections, 10u);
    Registry reg;
    EXPECT_EQ(reg.ReadDword(RegistryRoot::CurrentUser,
                            "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\"
                            "FEATURE_BROWSER_EMULATION",
                            "quorvin"),
              7000u);
}

TEST(RecordInstallationFolder, WritesOnlyWhenTheFolderDiffers) {
    TempDir dir;
    Registry reg(dir.file("registry.json"));
    const QString key = QStringLiteral("SOFTWARE\\Lumenvale\\Quorvin");
    // The return value tells whether something was written, not whether the value is right: the
    // same folder a second time gives false.
    EXPECT_TRUE(RecordInstallationFolder(reg, "/opt/quorvin"));
    EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, key, "Path"), QString("/opt/quorvin"));
    EXPECT_FALSE(RecordInstallationFolder(reg, "/opt/quorvin")); // unchanged: not written
    EXPECT_TRUE(RecordInstallationFolder(reg, "/home/u/クオルヴィン"));
    // Read as "path" though the first read used "Path": value names ignore case.
    EXPECT_EQ(reg.ReadString(RegistryRoot::LocalMachine, key, "path"),
              QString("/home/u/クオルヴィン"));
}

// ---------------------------------------------------------------------------------------------
// The registry with real processes

TEST(InstanceRegistry, CountsLiveEntriesByPatternAndDropsStaleOnes) {
    RuntimeDir rt;
    InstanceRegistration own;
    // Register writes the entry file and opens the socket. It has to succeed before the folder can
    // be looked at, since the test did not create that folder.
    ASSERT_TRUE(own.Register(TitleMarker("MULTI", "3.70")));
    EXPECT_EQ(qvtest::FileMode(rt.registry()), 0700);
    EXPECT_EQ(qvtest::FileMode(own.EntryFile()), 0600);
    // The second argument says whether the own entry counts, hence 1 with it and 0 without.
    EXPECT_EQ(InstanceCount("QUORVIN*", true), 1);
    EXPECT_EQ(InstanceCount("QUORVIN*", false), 0);
    EXPECT_EQ(InstanceCount("QUORVIN MULTI*", true), 1);
    EXPECT_EQ(InstanceCount("QUORVIN SINGLE*", true), 0);
    EXPECT_EQ(InstanceCount("quorvin*", true), 0); // markers compare exactly

    // A process that has ended: its entry is ignored and removed.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    // QProcess reports pid 0 once a process has finished, and the large number then serves as the
    // pid.
    const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
    // The entry names this program's executable, so the ended process is the one thing that shows
    // it to be stale.
    WriteEntry(rt.registry(), deadPid, TitleMarker("SINGLE", "3.70"), OwnExecutable());
    // A live process that runs another program (a reused pid): ignored as well.
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    // Here the pid is alive and the claimed executable is wrong: the process runs sleep. Checking
    // the pid alone would count it as a portable instance.
    WriteEntry(rt.registry(), sleeper.processId(), TitleMarker("PORTABLE", "3.70"),
               OwnExecutable());
    // A damaged entry.
    WriteAll(rt.registry() + "/77.entry", "nonsense");

    EXPECT_EQ(InstanceCount("QUORVIN*", true), 1);
    EXPECT_EQ(InstanceCount("QUORVIN SINGLE*", true), 0);
    EXPECT_EQ(InstanceCount("QUORVIN PORTABLE*", true), 0);
    // Counting also tidies up: of the four entry files the own one remains.
    EXPECT_EQ(QDir(rt.registry()).entryList({"*.entry"}, QDir::Files),
              QStringList{QFileInfo(own.EntryFile()).fileName()});

    // Never the own process, never the reused pid.
    EXPECT_EQ(TerminateOtherInstances(), 0);
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();

    own.Unregister();
    EXPECT_EQ(InstanceCount("QUORVIN*", true), 0);
    // The socket file is named after the pid and has to go together with the entry.
    EXPECT_FALSE(QFile::exists(rt.registry() + "/" + QString::number(getpid()) + ".sock"));
}

namespace {

// A socket file at `path`, as an instance that ended without closing it leaves behind.
bool LeaveSocketFile(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The comparison is >= and not > because the path needs room for its closing zero byte. The
    // address was zeroed above, so copying the bytes alone leaves the path terminated.
    if (size_t(native.size()) >= sizeof addr.sun_path) {
        ::close(fd);
        return false;
    }
    std::memcpy(addr.sun_path, native.constData(), size_t(native.size()));
    // bind creates the file and closing the descriptor does not remove it, so a path stays behind
    // that nobody listens on.
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST(InstanceRegistry, DamagedEntriesCannotBeProvenLiveAndAreDropped) {
    RuntimeDir rt;
    InstanceRegistration own;
    ASSERT_TRUE(own.Register(TitleMarker("MULTI", "3.70")));
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    const qint64 deadPid = ended.processId() ? ended.processId() : 999999;
    // A live copy of this program: its pid does run this executable.
    QProcess copy;
    // main answers --sleep by waiting for SIGTERM, so the copy is a real process of this
    // executable that does not run the tests.
    copy.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    ASSERT_TRUE(copy.waitForStarted());
    // The cases below rely on the look-up by pid naming this executable, so wait until it does.
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(copy.processId()) == OwnExecutable(); }));

    struct Case {
        const char* what;
        qint64 pid;      // the pid the entry names (and its file is named after)
        // A template rather than finished text, because pids and paths are not known before the
        // test runs.
        const char* text; // "PID", "SOCK" (its own socket) and "OWNSOCK" are filled in
    };
    const Case cases[] = {
        {"an ended process, pid only", deadPid, "pid=PID\n"},
        {"an ended process, no executable line", deadPid,
         "title=QUORVIN SINGLE 3.70\npid=PID\nserver=SOCK\n"},
        {"an ended process, an empty executable line", deadPid,
         "title=QUORVIN SINGLE 3.70\npid=PID\nexe=\nserver=SOCK\n"},
        {"an ended process, cut off in its pid line", deadPid, "title=QUORVIN SINGLE 3.70\npi"},
        {"no pid", deadPid, "title=QUORVIN SINGLE 3.70\nexe=EXE\nserver=SOCK\n"},
        // Even a pid that runs this program proves nothing without the executable line.
        {"a live copy of this program, no executable line", copy.processId(),
         "title=QUORVIN PORTABLE 3.70\npid=PID\nserver=SOCK\n"},
        // The socket a damaged entry names is another instance's: it stays.
        {"an ended process naming another instance's socket", deadPid,
         "title=QUORVIN SINGLE 3.70\npid=PID\nserver=OWNSOCK\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString base = rt.registry() + QStringLiteral("/%1").arg(c.pid);
        const QString entry = base + ".entry";
        const QString socket = base + ".sock";
        // Made anew for each case, because dropping an entry can remove its socket too.
        ASSERT_TRUE(LeaveSocketFile(socket));
        QByteArray text = c.text;
        // OWNSOCK has to be replaced before SOCK, which is part of it. The other way round,
        // "server=OWNSOCK" would turn into "server=OWN" followed by the wrong path.
        text.replace("OWNSOCK", own.ServerPath().toUtf8());
        text.replace("SOCK", socket.toUtf8());
        text.replace("PID", QByteArray::number(c.pid));
        text.replace("EXE", OwnExecutable().toUtf8());
        WriteAll(entry, text);

        // The first count already has to drop the damaged entry; the calls after it see a registry
        // that has been tidied.
        EXPECT_EQ(InstanceCount("QUORVIN*", true), 1); // the own entry only
        EXPECT_EQ(InstanceCount("QUORVIN*", false), 0);
        EXPECT_EQ(InstanceCount("QUORVIN SINGLE*", true), 0);
        EXPECT_EQ(InstanceCount("QUORVIN PORTABLE*", true), 0);
        // Removed, with the socket that belonged to it.
        EXPECT_FALSE(QFile::exists(entry));
        // A socket goes with its entry only if the entry names it. In the cases without such a
        // line nothing is claimed about the file.
        if (text.contains(socket.toUtf8())) {
            EXPECT_FALSE(QFileInfo::exists(socket));
        }
        // Clears a socket that stayed, since bind fails on a path that already exists and the next
        // case may use the same pid.
        QFile::remove(socket);
        EXPECT_EQ(QDir(rt.registry()).entryList({"*.entry"}, QDir::Files),
                  QStringList{QFileInfo(own.EntryFile()).fileName()});
        // The last case names this socket in a damaged entry. Deleting it would cut off the
        // running instance, so it is checked after every case.
        EXPECT_TRUE(QFileInfo::exists(own.ServerPath()));
        // Nobody is signalled on the strength of a damaged entry.
        EXPECT_EQ(TerminateOtherInstances(), 0);
        EXPECT_EQ(copy.state(), QProcess::Running);
    }
    copy.kill();
    copy.waitForFinished();
}

TEST(InstanceRegistry, TerminatesOtherLiveInstancesOfThisUser) {
    RuntimeDir rt;
    // A copy of this test program, sleeping, stands for another instance: it runs the
    // executable its entry names.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(InstanceRegistryFolder().has_value());
    // Pid and executable agree here, unlike in the stale entries above, so this one counts as a
    // live instance.
    WriteEntry(rt.registry(), other.processId(), TitleMarker("MULTI", "3.70"), OwnExecutable());
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(other.processId()) == OwnExecutable(); }));
    EXPECT_EQ(InstanceCount("QUORVIN*", false), 1);
    EXPECT_EQ(TerminateOtherInstances(), 1);
    // Two ends are accepted below. With the handler in place main returns 143, which is 128 + 15.
    // Before that the signal itself ends the process, and QProcess reports a crash exit with the
    // signal number 15 as its code.
    ASSERT_TRUE(other.waitForFinished(10000));
    // It ended on SIGTERM (by its handler, or before it had installed one).
    EXPECT_TRUE(other.exitCode() == 143 ||
                (other.exitStatus() == QProcess::CrashExit && other.exitCode() == SIGTERM))
        << other.exitCode();
    EXPECT_EQ(InstanceCount("QUORVIN*", false), 0);
}

TEST(InstanceRegistry, UntrustedFoldersAreNotUsed) {
    {
        // A registry folder that is a link (it could point anywhere) is refused.
        RuntimeDir rt;
        TempDir elsewhere;
        ASSERT_TRUE(QDir().mkpath(rt.path() + "/Quorvin"));
        // The link leads to an existing folder of the same user, so it is refused for being a link
        // and not because its target is missing.
        ASSERT_TRUE(QFile::link(elsewhere.path(), rt.registry()));
        EXPECT_FALSE(InstanceRegistryFolder().has_value());
        InstanceRegistration reg;
        EXPECT_FALSE(reg.Register(TitleMarker("SINGLE", "3.70")));
        // An unusable registry counts as empty; asking for a count is no error.
        EXPECT_EQ(InstanceCount("QUORVIN*", true), 0);
    }
    {
        // A folder of this user that others could enter is made private again.
        RuntimeDir rt;
        ASSERT_TRUE(QDir().mkpath(rt.registry()));
        // Set explicitly, because the mode that mkpath gives depends on the umask of the process.
        ASSERT_EQ(::chmod(QFile::encodeName(rt.registry()).constData(), 0777), 0);
        ASSERT_TRUE(InstanceRegistryFolder().has_value());
        // Asking for the folder is what tightens it: 0777 before the call, 0700 after it.
        EXPECT_EQ(qvtest::FileMode(rt.registry()), 0700);
    }
    if (::geteuid() == 0) {
        // Another user's folder is never trusted (only root can set this up).
        RuntimeDir rt;
        ASSERT_TRUE(QDir().mkpath(rt.registry()));
        ASSERT_EQ(::chown(QFile::encodeName(rt.registry()).constData(), 65534, 65534), 0);
        EXPECT_FALSE(InstanceRegistryFolder().has_value());
        // Ownership goes back before rt is destroyed and its folder removed.
        ASSERT_EQ(::chown(QFile::encodeName(rt.registry()).constData(), 0, 0), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Hand-over

TEST(HandOver, TextReachesTheRunningInstanceCleaned) {
    RuntimeDir rt;
    InstanceRegistration receiver;
    QStringList got;
    // Set before Register, so no text can arrive while there is no handler.
    receiver.SetHandler([&](const QString& t) { got << t; });
    ASSERT_TRUE(receiver.Register(TitleMarker("SINGLE", "3.70")));

    // The sending side, as another process does it (the own entry is skipped there, so the
    // socket is written directly here).
    auto send = [&](const QByteArray& bytes) {
        QLocalSocket s;
        s.connectToServer(receiver.ServerPath());
        // A failed ASSERT returns from the lambda and not from the test, so the waits below would
        // then end with their own checks.
        ASSERT_TRUE(s.waitForConnected(5000));
        s.write(bytes);
        // The bytes have to leave before the connection is closed; disconnecting comes last for
        // that reason.
        s.waitForBytesWritten(5000);
        s.disconnectFromServer();
    };
    send("https://page.auctions.yahoo.co.jp/jp/auction/b123456789\n");
    // The two control characters are dropped, while the printable "[2J" after the first one stays.
    // The text ends at the first line break, so "second line" is not delivered.
    send("  http://a.example/x y \x1b[2J\x07 z\r\nsecond line\n");
    send(QByteArray(kHandOverMaxChars * 5, 'a')); // too long: dropped
    send("\n");                                   // empty: nothing to hand over
    // Two of the four messages yield a text, so the wait is for two. The comparison below then
    // shows that the other two added nothing.
    ASSERT_TRUE(RunUntil([&] { return got.size() >= 2; }));
    RunUntil([] { return false; }, 300); // let any late delivery arrive
    EXPECT_EQ(got, (QStringList{"https://page.auctions.yahoo.co.jp/jp/auction/b123456789",
                                "http://a.example/x y [2J z"}));
}

TEST(HandOver, TheHandlerMayEndTheInstance) {
    // A SIGTERM handled while the hand-over's look-up runs unregisters from inside the handler.
    RuntimeDir rt;
    InstanceRegistration receiver;
    QStringList got;
    receiver.SetHandler([&](const QString& t) {
        got << t;
        // Unregister runs while the receiver is still delivering, so what it tears down must not
        // be destroyed until the handler has returned.
        receiver.Unregister();
    });
    ASSERT_TRUE(receiver.Register(TitleMarker("MULTI", "3.70")));
    // Noted while the instance is registered, so that the file can be checked after Unregister.
    const QString entry = receiver.EntryFile();
    QLocalSocket s;
    s.connectToServer(receiver.ServerPath());
    ASSERT_TRUE(s.waitForConnected(5000));
    s.write("http://a.example/\n");
    s.waitForBytesWritten(5000);
    ASSERT_TRUE(RunUntil([&] { return !got.isEmpty(); }));
    RunUntil([] { return false; }, 200); // the deferred deletions run
    EXPECT_EQ(got, QStringList{"http://a.example/"});
    EXPECT_FALSE(receiver.IsRegistered());
    EXPECT_FALSE(QFile::exists(entry));
}

TEST(HandOver, CleanHandOverText) {
    EXPECT_EQ(CleanHandOverText("  http://x/ \r\n"), "http://x/");
    // Tab and delete are removed without a space in their place. The literal is split because "c"
    // would otherwise be read as part of the \x7f escape.
    EXPECT_EQ(CleanHandOverText("a\tb\x7f"
                                "c"),
              "abc");
    // Here a long text is cut to the limit, while the socket test above drops a message of five
    // times the limit altogether.
    EXPECT_EQ(CleanHandOverText(QByteArray(kHandOverMaxChars + 10, 'x')).size(), kHandOverMaxChars);
    // The three bytes are U+202E in UTF-8. The literal is split because the "e" of the next word
    // is a hex digit too.
    EXPECT_EQ(CleanHandOverText("\xe2\x80\xae"
                                "evil"),
              "evil"); // direction overrides go
    EXPECT_EQ(CleanHandOverText("オークション"), "オークション");
}

TEST(HandOver, AnotherUsersConnectionIsNotRead) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    RuntimeDir rt;
    InstanceRegistration receiver;
    QStringList got;
    receiver.SetHandler([&](const QString& t) { got << t; });
    ASSERT_TRUE(receiver.Register(TitleMarker("SINGLE", "3.70")));
    // Open the way for the other user on purpose: only the peer check is left.
    for (const QString& p :
         {rt.path(), rt.path() + "/Quorvin", rt.registry(), receiver.ServerPath()})
        ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0777), 0);
    const QByteArray path = QFile::encodeName(receiver.ServerPath());
    // A real second process is needed, because changing the user in this one would affect the
    // tests that follow.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group is changed first: after setuid the process no longer has the right to do it.
        // Each step has its own exit status, so a failure tells where it happened. _exit leaves
        // without running destructors, which would otherwise clean up the parent's folder from the
        // child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        // Copies at most one byte less than the field holds, so the zeroed last byte still ends
        // the path.
        std::strncpy(addr.sun_path, path.constData(), sizeof addr.sun_path - 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) ::_exit(3);
        ::signal(SIGPIPE, SIG_IGN);
        const char text[] = "https://page.auctions.yahoo.co.jp/jp/auction/c123456789\n";
        // With SIGPIPE ignored, writing to a connection that was already closed returns an error
        // and gives status 4, where the signal would have ended the child.
        if (::write(fd, text, sizeof text - 1) < 0) ::_exit(4);
        ::sleep(1);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    // Polls with WNOHANG inside RunUntil so that the receiver can handle the connection meanwhile.
    // A blocking waitpid would stop the very code under test.
    RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    ASSERT_TRUE(WIFEXITED(status));
    // It did connect; its write may already fail because the instance hung up on it.
    ASSERT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4) << WEXITSTATUS(status);
    // Gives a text that was wrongly accepted half a second to arrive before the list is checked.
    RunUntil([&] { return !got.isEmpty(); }, 500);
    EXPECT_TRUE(got.isEmpty());
}

TEST(HandOver, ForwardFindsTheMatchingInstanceAndNeverAForeignSocket) {
    RuntimeDir rt;
    const std::optional<QString> folder = InstanceRegistryFolder();
    ASSERT_TRUE(folder);
    // Another instance (a sleeping copy of this program) whose socket is a plain file: the
    // sender refuses it rather than follow it.
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    ASSERT_TRUE(other.waitForStarted());
    // The entry is believed only if its pid runs the executable it names, so wait for that.
    // Otherwise the refusal below could come from a stale entry and not from the socket.
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(other.processId()) == OwnExecutable(); }));
    const QString fake = *folder + "/fake.sock";
    WriteAll(fake, "");
    // Written out here because WriteEntry leaves the server line empty, and this test needs one.
    WriteAll(*folder + QStringLiteral("/%1.entry").arg(other.processId()),
             "title=QUORVIN SINGLE 3.70\npid=" + QByteArray::number(other.processId()) +
                 "\nexe=" + OwnExecutable().toUtf8() + "\nserver=" + fake.toUtf8() + "\n");
    // The first argument is empty, so there is no program to start instead and the refusal shows
    // as false.
    EXPECT_FALSE(ForwardToRunningInstance(QString(), "QUORVIN *", "http://a.example/"));
    // No instance matches the pattern: nothing happens.
    EXPECT_FALSE(ForwardToRunningInstance(QString(), "QUORVIN MULTI*", "http://a.example/"));
    other.kill();
    other.waitForFinished();
}

TEST(HandOver, WithoutARunningProgramItIsStartedWithTheTextAsOneArgument) {
    RuntimeDir rt;
    TempDir dir;
    // A stand-in program of a file name nobody runs: it records its arguments, one a line.
    const QString program = dir.file("quorvin-standin-" + QString::number(getpid()));
    const QString record = dir.file("args.txt");
    // The script writes every argument on a line of its own, so the number of lines is the number
    // of arguments received.
    WriteAll(program, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                          QFile::encodeName(record) + "'\n");
    ASSERT_EQ(::chmod(QFile::encodeName(program).constData(), 0700), 0);
    // Spaces, a semicolon, quotes and $(id) all mean something to a shell. Had one read the text,
    // it would have been split or the file "owned" created.
    const QString text =
        QStringLiteral("http://a.example/x y; touch '%1' $(id)").arg(dir.file("owned"));
    EXPECT_TRUE(ForwardToRunningInstance(program, "QUORVIN *", text));
    // Waits for both line ends, since the record can be seen while it is still half written.
    ASSERT_TRUE(RunUntil(
        [&] { return ReadAll(record).endsWith("\n") && ReadAll(record).count('\n') == 2; }));
    EXPECT_EQ(QString::fromUtf8(ReadAll(record)), "/url\n" + text + "\n");
    EXPECT_FALSE(QFile::exists(dir.file("owned"))); // no shell ever saw the text
}

TEST(OtherProcessRunning, ComparesTheProgramFile) {
    const QString own = OwnExecutable();
    ASSERT_FALSE(own.isEmpty());
    // Both sides are resolved to canonical paths, so a link on the way to the test program does
    // not matter.
    EXPECT_EQ(QFileInfo(own).canonicalFilePath(),
              QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
    QProcess other;
    other.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--sleep")});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(RunUntil([&] { return ProcessExecutable(other.processId()) == own; }));
    EXPECT_TRUE(OtherProcessRunning());
    EXPECT_TRUE(ProcessWithFileNameRunning(QFileInfo(own).fileName()));
    other.kill();
    other.waitForFinished();
    // The path does not exist, so no process can be running it.
    EXPECT_FALSE(OtherProcessRunning(QStringLiteral("/nonexistent/quorvin")));
    // 1 << 30 is 1073741824, far above the largest pid Linux gives out. A pid without a process
    // yields an empty text.
    EXPECT_EQ(ProcessExecutable(1 << 30), QString());
}

// ---------------------------------------------------------------------------------------------
// The launcher script

TEST(ContextMenuScript, TheTwentyTwoLinesByteForByte) {
    const QByteArray expected =
        "<script type=\"text/javascript\">\r\n"
        "var p = \"/opt/quorvin\";\r\n"
        "var WshShell = new ActiveXObject(\"WScript.Shell\");\r\n"
        "var parentwin = external.menuArguments;\r\n"
        "var parentdoc = parentwin.document;\r\n"
        "var srcEvent = parentwin.event;\r\n"
        "var srcObj = srcEvent.srcElement;\r\n"
        "var EventType = srcEvent.type;\r\n"
        "var sel = parentdoc.selection;\r\n"
        "var PullUrl = parentwin.document.URL;\r\n"
        "var PullLink = srcObj.href;\r\n"
        "var PullHref = srcObj.parentElement.href;\r\n"
        "\r\n"
        "if(PullHref != undefined)PullLink = PullHref;\r\n"
        "\r\n"
        "if(PullLink != null){\r\n\r\n"
        " WshShell.Run(\"\\\"\" + p + \"/quorvin.exe\\\" /url \" + PullLink + \" /context \" + "
        "EventType,0,0);\r\n\r\n"
        "} else {\r\n\r\n"
        " WshShell.Run(\"\\\"\" + p + \"/quorvin.exe\\\" /url \" + PullUrl + \" /context \" + "
        "EventType,0,0);\r\n\r\n"
        "}\r\n\r\n"
        "\r\n\r\n"
        "</script>\r\n";
    // The program's base name gets .exe in the script, and the folder goes into the variable p.
    EXPECT_EQ(ContextMenuScript("/opt/quorvin", "quorvin"), expected);

    TempDir dir;
    StartupState s;
    s.programFolder = QStringLiteral("/opt/quorvin");
    s.programExecutable = QStringLiteral("quorvin");
    const QString path = dir.file("Script.htm");
    // Longer than the new script on purpose: if the old file were not cut off, its tail would
    // remain behind the closing tag and the comparison would fail.
    WriteAll(path,
             "older script, longer than the new one ........................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................"
             "................................................................................");
    ASSERT_TRUE(WriteContextMenuScript(path, s));
    EXPECT_EQ(ReadAll(path), expected);
}

TEST(ContextMenuScript, ProgramFolderConversion) {
    // Backslashes are treated by place: the one after the drive is doubled for the script's
    // string, later ones become "/". C:\\Program Files\\Quorvin in this source is thus written as
    // C:\\\\Program Files/Quorvin. Paths without a backslash or a quote pass unchanged.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"C:\\Program Files\\Quorvin", "C:\\\\Program Files/Quorvin"},
        {"/home/u/クオルヴィン", "/home/u/クオルヴィン"},
        {"/opt/a\"b", "/opt/a\\\"b"}, // a quote cannot end the string
        {"D:\\", "D:\\\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScriptProgramFolder(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
    // The base name of the executable; Japanese text in Shift_JIS.
    const QByteArray script = ContextMenuScript(QStringLiteral("/opt/クオ"), "Quorvin.bin");
    // The extension of "Quorvin.bin" is dropped before .exe is added, and upper and lower case
    // stay as given.
    EXPECT_TRUE(script.contains("/Quorvin.exe\\\" /url "));
    // The second byte of each of these Shift_JIS characters is a plain letter: 83 4E shows as
    // \x83N and 83 49 as \x83I.
    EXPECT_TRUE(script.contains("var p = \"/opt/\x83N\x83I\";\r\n"));
}

namespace {
// Written by the signal handler and read by the loop in main; volatile sig_atomic_t is the type
// the language provides for that.
volatile std::sig_atomic_t g_terminated = 0;
// Sets the flag and nothing else, since little is allowed inside a signal handler. Leaving is up
// to the loop in main.
extern "C" void OnTerm(int) {
    g_terminated = 1;
}
} // namespace

// The --sleep branch comes before Qt and the test framework are set up, so a copy started by a
// test never runs tests itself. It has to stay first: many tests above start this same executable
// with that argument.
int main(int argc, char** argv) {
    // Stand-in for another instance: sleeps until SIGTERM (status 143) or a minute passes.
    if (argc > 1 && std::string(argv[1]) == "--sleep") {
        std::signal(SIGTERM, OnTerm);
        ::alarm(60);
        // pause returns after a handled signal, and the loop then sees the flag. The alarm has no
        // handler, so it ends a copy that nobody stopped.
        while (!g_terminated)
            ::pause();
        return 143;
    }
    // Has to exist before the tests run: they use local sockets, child processes and the
    // application's own file path.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
