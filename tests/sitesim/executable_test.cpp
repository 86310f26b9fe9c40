// The sitesim program: announces its port, serves, and ends on SIGTERM.
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include "SimTestClient.h"

using namespace qvtest;

// Port 0 makes the program choose its port, so the ready line is the only way to learn where to
// connect.
TEST(SimExecutable, PrintsReadyLineServesAndEndsOnSigterm) {
    QProcess p;
    p.start(QStringLiteral(SITESIM_EXE), {"--port", "0", "--lifetime", "120"});
    ASSERT_TRUE(p.waitForStarted(10000));
    ASSERT_TRUE(p.waitForReadyRead(20000));
    const QByteArray line = p.readLine();
    ASSERT_TRUE(line.startsWith("SITESIM READY ")) << line.constData();
    // The prefix "SITESIM READY " is 14 characters long; the rest of the line is the port.
    const int port = line.mid(14).trimmed().toInt();
    ASSERT_GT(port, 0);

    SimClient c{quint16(port)};
    const RawAnswer a = c.Get("/_test/page?title=alive");
    EXPECT_TRUE(a.body.contains("<title>alive</title>"));

    p.terminate(); // SIGTERM
    ASSERT_TRUE(p.waitForFinished(20000));
    // A process killed by an unhandled SIGTERM would be reported as CrashExit, so this shows that
    // the program ended by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0);
}

TEST(SimExecutable, BadArgumentsAndUnreadableScenarioFail) {
    // 70000 is above the highest TCP port, 65535. Each case must end with code 2 before any ready
    // line is printed.
    const QStringList cases[] = {{"--port", "70000"},
                                 {"--port", "0", "--lifetime", "0"},
                                 {"--port", "0", "--scenario", "/nonexistent/s.json"}};
    for (const QStringList& args : cases) {
        QProcess p;
        p.start(QStringLiteral(SITESIM_EXE), args);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitCode(), 2) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardOutput().contains("SITESIM READY"));
    }
}
