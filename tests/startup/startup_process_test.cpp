// The real `quorvin` program started as separate processes, each test with its own XDG folders:
// a second start refused with its warning, MULTI starts side by side, the portable copy, the
// hand-over of a context-menu start, a stale registry entry, and the clean end on SIGTERM.
#include "system/Instances.h"
#include "system/Restart.h"

#include "ProgramSandbox.h"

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
#include <optional>
#include <unistd.h>

using namespace qv;
using namespace qvstart;

TEST(ProgramInstances, SingleModeRefusesASecondStartAndTakesAHandOver) {
    Sandbox box;
    box.Settings("[OPTION]\r\nMULTIPLEX=0\r\n");
    // An entry left by a process that has ended does not count as a running instance.
    QProcess ended;
    ended.start(QStringLiteral("true"));
    ASSERT_TRUE(ended.waitForFinished());
    WriteAll(box.Registry() + QStringLiteral("/%1.entry").arg(ended.processId()),
             "title=QUORVIN SINGLE 3.70\npid=" + QByteArray::number(ended.processId()) +
                 "\nexe=" + QFileInfo(box.Program()).canonicalFilePath().toUtf8() + "\nserver=\n");

    Running first(box, box.Program(), {});
    ASSERT_TRUE(first.WaitRegistered()) << first.Out().toStdString();
    EXPECT_TRUE(RunUntil([&] { return first.Out().contains("QUORVIN SINGLE "); }, 30000));
    EXPECT_FALSE(
        QFile::exists(box.Registry() + QStringLiteral("/%1.entry").arg(ended.processId())));

    // A second start: the warning's lines on standard error, status 3, no entry of its own.
    const Finished second = RunToEnd(box, box.Program(), {QStringLiteral("/auto")});
    EXPECT_EQ(second.status, 3);
    EXPECT_TRUE(second.err.contains(kAlready + "\n" +
                                    QStringLiteral("現在の設定では多重起動できません。") + "\n" +
                                    kHow + "\n"))
        << second.err.toStdString();
    EXPECT_EQ(QDir(box.Registry()).entryList({"*.entry"}, QDir::Files).size(), 1);

    // A command-line bid that cannot start says nothing on standard output.
    const Finished bid =
        RunToEnd(box, box.Program(), {QStringLiteral("/bid"), QStringLiteral("/id=x12345678")});
    EXPECT_EQ(bid.status, 70);
    EXPECT_EQ(bid.out, QString());

    // A start from the browser's context menu hands its address over, silently, status 0.
    const QString address =
        QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/b123456789");
    const Finished context = RunToEnd(box, box.Program(),
                                      {QStringLiteral("/url"), address, QStringLiteral("/context"),
                                       QStringLiteral("contextmenu"), QStringLiteral("/bid")});
    EXPECT_EQ(context.status, 0);
    EXPECT_FALSE(context.err.contains(kAlready));
    EXPECT_EQ(context.out, QString());
    EXPECT_TRUE(RunUntil(
        [&] { return first.Out().contains("アドレスを受け取りました: " + address); }, 30000))
        << first.Out().toStdString();

    // A text that is no auction address is reported and goes no further.
    const Finished junk =
        RunToEnd(box, box.Program(), {"/context", "contextmenu", "/url", "file:///etc/passwd"});
    EXPECT_EQ(junk.status, 0);
    EXPECT_TRUE(RunUntil(
        [&] { return first.Out().contains("オークションのアドレスではないため無視しました。"); },
        30000))
        << first.Out().toStdString();

    EXPECT_TRUE(first.Terminate());
}

TEST(ProgramInstances, ARestartWaitsForItsPredecessorWhichClosesWhenAsked) {
    Sandbox box;
    box.Settings("[OPTION]\r\nMULTIPLEX=0\r\n");
    Running first(box, box.Program(), {});
    ASSERT_TRUE(first.WaitRegistered()) << first.Out().toStdString();

    // The new process of a restart, started while its predecessor still runs: in SINGLE mode
    // it would be refused; it waits instead.
    Running next(box, box.Program(),
                 {QStringLiteral("/restart-after=%1").arg(first.Pid())});
    ASSERT_GT(next.Pid(), 0);

    // The predecessor is asked to close over its hand-over socket (as a restart does): it
    // answers, saves and ends by itself with status 0, taking its entry along.
    qvtest::ScopedEnv runtime("XDG_RUNTIME_DIR",
                              QFile::encodeName(box.Root() + "/runtime").constData());
    std::optional<InstanceEntry> entry;
    for (const InstanceEntry& e : LiveInstances())
        if (e.pid == first.Pid()) entry = e;
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(AskInstance(*entry, kRequestTouring), kReplyIdle);
    EXPECT_EQ(AskInstance(*entry, kRequestCloseForRestart), kReplyClosing);
    EXPECT_TRUE(first.Terminate(0)) << first.Out().toStdString(); // signal 0: only waits
    EXPECT_TRUE(QFile::exists(box.DataFolder() + "/SYSTEM.INI"));

    // Then the new one starts: its entry appears, it was not refused.
    ASSERT_TRUE(next.WaitRegistered()) << next.Out().toStdString();
    EXPECT_TRUE(RunUntil([&] { return next.Out().contains("QUORVIN SINGLE "); }, 30000));
    EXPECT_EQ(InstanceCount("QUORVIN*", true), 1);
    EXPECT_TRUE(next.Terminate());
}

TEST(ProgramInstances, MultiModeRunsSideBySideAndOthersCanBeEnded) {
    Sandbox box; // no settings file: MULTIPLEX defaults to 1
    WriteAll(box.DataFolder() + "/Interval/YAHOO_old.txt", "stale marker");
    Running first(box, box.Program(), {});
    ASSERT_TRUE(first.WaitRegistered()) << first.Out().toStdString();
    // The first MULTI instance cleared the markers of an earlier run.
    EXPECT_FALSE(QFile::exists(box.DataFolder() + "/Interval/YAHOO_old.txt"));
    WriteAll(box.DataFolder() + "/Interval/YAHOO_live.txt", "marker of the running one");
    // "/url" at start with a text that is no auction address: reported, nothing looked up.
    Running second(box, box.Program(), {"/url", "http://example.com/not", "an", "auction"});
    ASSERT_TRUE(second.WaitRegistered()) << second.Out().toStdString();
    EXPECT_TRUE(RunUntil(
        [&] { return second.Out().contains("オークションのアドレスではないため無視しました。"); },
        30000))
        << second.Out().toStdString();
    EXPECT_TRUE(second.Out().contains("http://example.com/not an auction"));
    // The second is not the first: the running one's marker stays.
    EXPECT_TRUE(QFile::exists(box.DataFolder() + "/Interval/YAHOO_live.txt"));

    // Seen from a process of the same user with the same runtime folder.
    qvtest::ScopedEnv runtime("XDG_RUNTIME_DIR",
                              QFile::encodeName(box.Root() + "/runtime").constData());
    EXPECT_EQ(InstanceCount("QUORVIN MULTI*", true), 2);
    EXPECT_EQ(InstanceCount("QUORVIN SINGLE*", true), 0);

    // SIGINT ends an instance as cleanly as SIGTERM.
    EXPECT_TRUE(second.Interrupt());
    EXPECT_EQ(InstanceCount("QUORVIN MULTI*", true), 1);

    EXPECT_EQ(TerminateOtherInstances(), 1);
    EXPECT_TRUE(first.Terminate()); // already on its way out: ends with 0, entry removed
    EXPECT_EQ(InstanceCount("QUORVIN*", true), 0);
}

TEST(ProgramInstances, PortableCopyRefusesASecondStartAndBlocksOtherCopies) {
    Sandbox box;
    const QString folder = box.Root() + "/portable";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString copy = folder + "/quorvin";
    ASSERT_TRUE(QFile::copy(box.Program(), copy));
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
    const Finished other = RunToEnd(box, box.Program(), {});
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
