// The real `quorvin` program started as separate processes, each test with its own XDG folders:
// a second start refused with its warning, MULTI starts side by side, the portable copy, the
// hand-over of a context-menu start, a stale registry entry, and the clean end on SIGTERM.
#include "app/Instances.h"

#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <unistd.h>

using namespace qv;
using qvtest::TempDir;
using qvtest::WriteAll;

namespace {

const QString kProgram = QStringLiteral(QUORVIN_PROGRAM);
const QString kAlready = QStringLiteral("本アプリケーションは、既に起動しています。");
const QString kHow =
    QStringLiteral("多重起動するには、環境設定で\"多重起動を許可する\"にチェックを入れて下さい。");
constexpr int kStartDeadlineMs = 120000; // the browser engine starts slowly on a busy machine

template <typename Pred> bool RunUntil(Pred done, int deadlineMs) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < deadlineMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// One user's private folders; every program started here gets them.
class Sandbox {
public:
    Sandbox() {
        for (const char* sub : {"data", "config", "runtime", "home"}) {
            QDir().mkpath(m_root.file(QString::fromLatin1(sub)));
            QFile::setPermissions(m_root.file(QString::fromLatin1(sub)),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                      QFileDevice::ExeOwner);
        }
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("XDG_DATA_HOME", m_root.file("data"));
        m_env.insert("XDG_CONFIG_HOME", m_root.file("config"));
        m_env.insert("XDG_RUNTIME_DIR", m_root.file("runtime"));
        m_env.insert("HOME", m_root.file("home"));
        m_env.remove("DISPLAY");
        m_env.remove("WAYLAND_DISPLAY");
        m_env.remove("DBUS_SESSION_BUS_ADDRESS");
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
    }
    QString Root() const { return m_root.path(); }
    QString DataFolder() const { return m_root.file("data") + "/Quorvin"; }
    QString Registry() const { return m_root.file("runtime") + "/Quorvin/instances"; }
    void Settings(const QByteArray& ini) const { WriteAll(DataFolder() + "/SYSTEM.INI", ini); }
    const QProcessEnvironment& Env() const { return m_env; }

private:
    TempDir m_root;
    QProcessEnvironment m_env;
};

// A running program; ended with SIGTERM when the test is over.
class Running {
public:
    Running(const Sandbox& box, const QString& program, const QStringList& args) : m_box(box) {
        m_process.setProcessEnvironment(box.Env());
        m_process.start(program, args);
    }
    ~Running() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000)) m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString EntryFile() const {
        return m_box.Registry() + QStringLiteral("/%1.entry").arg(m_process.processId());
    }
    // Until its instance entry is there (it then listens for hand-overs).
    bool WaitRegistered() {
        return RunUntil(
            [&] {
                return QFile::exists(EntryFile()) || m_process.state() == QProcess::NotRunning;
            },
            kStartDeadlineMs) &&
               QFile::exists(EntryFile());
    }
    QString Out() {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }
    // SIGTERM; true when it ended by itself with status 0 and took its entry along.
    bool Terminate() {
        const QString entry = EntryFile();
        m_process.terminate();
        if (!m_process.waitForFinished(60000)) return false;
        Out();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0 &&
               !QFile::exists(entry);
    }
    qint64 Pid() const { return m_process.processId(); }

private:
    const Sandbox& m_box;
    QProcess m_process;
    QString m_out;
};

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

Finished RunToEnd(const Sandbox& box, const QString& program, const QStringList& args) {
    QProcess p;
    p.setProcessEnvironment(box.Env());
    p.start(program, args);
    Finished f;
    if (!p.waitForFinished(kStartDeadlineMs)) {
        p.kill();
        p.waitForFinished();
        return f;
    }
    f.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.out = QString::fromUtf8(p.readAllStandardOutput());
    f.err = QString::fromUtf8(p.readAllStandardError());
    return f;
}

} // namespace

TEST(ProgramInstances, SingleModeRefusesASecondStartAndTakesAHandOver) {
    Sandbox box;
    box.Settings("[OPTION]\r\nMULTIPLEX=0\r\n");
    // An entry left by a process that has ended does not count as a running instance.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    WriteAll(box.Registry() + QStringLiteral("/%1.entry").arg(ended.processId()),
             "title=QUORVIN SINGLE 3.70\npid=" + QByteArray::number(ended.processId()) +
                 "\nexe=" + QFileInfo(kProgram).canonicalFilePath().toUtf8() + "\nserver=\n");

    Running first(box, kProgram, {});
    ASSERT_TRUE(first.WaitRegistered()) << first.Out().toStdString();
    EXPECT_TRUE(RunUntil([&] { return first.Out().contains("QUORVIN SINGLE "); }, 30000));
    EXPECT_FALSE(QFile::exists(box.Registry() + QStringLiteral("/%1.entry").arg(ended.processId())));

    // A second start: the warning's lines on standard error, status 3, no entry of its own.
    const Finished second = RunToEnd(box, kProgram, {QStringLiteral("/auto")});
    EXPECT_EQ(second.status, 3);
    EXPECT_TRUE(second.err.contains(
        kAlready + "\n" + QStringLiteral("現在の設定では多重起動できません。") + "\n" + kHow + "\n"))
        << second.err.toStdString();
    EXPECT_EQ(QDir(box.Registry()).entryList({"*.entry"}, QDir::Files).size(), 1);

    // A command-line bid that cannot start says nothing on standard output.
    const Finished bid = RunToEnd(box, kProgram, {QStringLiteral("/bid"), QStringLiteral("/id=x12345678")});
    EXPECT_EQ(bid.status, 70);
    EXPECT_EQ(bid.out, QString());

    // A start from the browser's context menu hands its address over, silently, status 0.
    const QString address = QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/b123456789");
    const Finished context =
        RunToEnd(box, kProgram,
                 {QStringLiteral("/url"), address, QStringLiteral("/context"),
                  QStringLiteral("contextmenu"), QStringLiteral("/bid")});
    EXPECT_EQ(context.status, 0);
    EXPECT_FALSE(context.err.contains(kAlready));
    EXPECT_EQ(context.out, QString());
    EXPECT_TRUE(RunUntil([&] { return first.Out().contains("アドレスを受け取りました: " + address); },
                         30000))
        << first.Out().toStdString();

    // A text that is no auction address is reported and goes no further.
    const Finished junk = RunToEnd(
        box, kProgram, {"/context", "contextmenu", "/url", "file:///etc/passwd"});
    EXPECT_EQ(junk.status, 0);
    EXPECT_TRUE(RunUntil([&] { return first.Out().contains("オークションのアドレスではないため無視しました。"); },
                         30000))
        << first.Out().toStdString();

    EXPECT_TRUE(first.Terminate());
}

TEST(ProgramInstances, MultiModeRunsSideBySideAndOthersCanBeEnded) {
    Sandbox box; // no settings file: MULTIPLEX defaults to 1
    WriteAll(box.DataFolder() + "/Interval/YAHOO_old.txt", "stale marker");
    Running first(box, kProgram, {});
    ASSERT_TRUE(first.WaitRegistered()) << first.Out().toStdString();
    // The first MULTI instance cleared the markers of an earlier run.
    EXPECT_FALSE(QFile::exists(box.DataFolder() + "/Interval/YAHOO_old.txt"));
    WriteAll(box.DataFolder() + "/Interval/YAHOO_live.txt", "marker of the running one");
    Running second(box, kProgram, {});
    ASSERT_TRUE(second.WaitRegistered()) << second.Out().toStdString();
    // The second is not the first: the running one's marker stays.
    EXPECT_TRUE(QFile::exists(box.DataFolder() + "/Interval/YAHOO_live.txt"));

    // Seen from a process of the same user with the same runtime folder.
    qvtest::ScopedEnv runtime("XDG_RUNTIME_DIR",
                              QFile::encodeName(box.Root() + "/runtime").constData());
    EXPECT_EQ(InstanceCount("QUORVIN MULTI*", true), 2);
    EXPECT_EQ(InstanceCount("QUORVIN SINGLE*", true), 0);
    EXPECT_EQ(TerminateOtherInstances(), 2);
    // Both end cleanly on SIGTERM and remove their entries.
    EXPECT_TRUE(first.Terminate());
    EXPECT_TRUE(second.Terminate());
    EXPECT_EQ(InstanceCount("QUORVIN*", true), 0);
}

TEST(ProgramInstances, PortableCopyRefusesASecondStartAndBlocksOtherCopies) {
    Sandbox box;
    const QString folder = box.Root() + "/portable";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + "/quorvin";
    ASSERT_TRUE(QFile::copy(kProgram, copy));
    WriteAll(folder + "/SaveHere.INI", "");

    Running portable(box, copy, {});
    ASSERT_TRUE(portable.WaitRegistered()) << portable.Out().toStdString();
    EXPECT_TRUE(RunUntil([&] { return portable.Out().contains("QUORVIN PORTABLE "); }, 30000));
    // Its data lives beside it.
    EXPECT_TRUE(QFileInfo(folder + "/Log/デバッグ").isDir());
    EXPECT_FALSE(QFileInfo(box.DataFolder()).exists());

    const Finished again = RunToEnd(box, copy, {});
    EXPECT_EQ(again.status, 3);
    EXPECT_TRUE(again.err.contains(QStringLiteral(
        "\"SaveHere.INI\"を利用したポータブルモードで使用しているため、多重起動できません。")))
        << again.err.toStdString();

    // The installed program (another file) in MULTI mode sees the portable one by its marker.
    const Finished other = RunToEnd(box, kProgram, {});
    EXPECT_EQ(other.status, 3);
    EXPECT_TRUE(other.err.contains(
        QStringLiteral("既にポータブル版の Quorvin が起動しています。\n"
                       "ポータブル版が既に起動している場合は多重起動できません。")))
        << other.err.toStdString();

    EXPECT_TRUE(portable.Terminate());
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
