// The program started from a terminal on a display (a virtual X server), as a user starts it:
// its window opens and the web pane loads the site's top page from the simulator, and the
// standard error carries none of the browser engine's diagnostics (its context report,
// Chromium's log lines); with "/debug" the engine's report is there.
#include "../integration/SimPeer.h"
#include "../startup/ProgramSandbox.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// A virtual X server on a free display number, ended with the test.
class VirtualDisplay {
public:
    bool Start(QString* error) {
        const QString xvfb = QStandardPaths::findExecutable(u"Xvfb"_s);
        if (xvfb.isEmpty()) {
            *error = u"Xvfb is not installed (scripts/setup installs it)"_s;
            return false;
        }
        for (int n = 70 + int(::getpid() % 200); n < 400; ++n) {
            // A display whose lock file exists belongs to another server.
            if (QFile::exists(u"/tmp/.X%1-lock"_s.arg(n))) continue;
            m_process.start(xvfb, {u":%1"_s.arg(n), u"-screen"_s, u"0"_s, u"1366x768x24"_s,
                                   u"-nolisten"_s, u"tcp"_s});
            if (!m_process.waitForStarted(10000)) continue;
            const QString socket = u"/tmp/.X11-unix/X%1"_s.arg(n);
            if (qvtest::RunUntil([&] {
                    return QFile::exists(socket) || m_process.state() == QProcess::NotRunning;
                }, 20000) &&
                m_process.state() == QProcess::Running) {
                m_display = u":%1"_s.arg(n);
                return true;
            }
            m_process.kill();
            m_process.waitForFinished();
        }
        *error = u"no virtual display could be started"_s;
        return false;
    }
    ~VirtualDisplay() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(10000)) m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString Display() const { return m_display; }

private:
    QProcess m_process;
    QString m_display;
};

struct StartResult {
    bool pageLoaded = false;
    bool endedCleanly = false;
    QString err;
};

// Starts the program on the display with a settings file whose proxy is the simulator, waits
// until the web pane has fetched the site's top page and a little longer (the engine writes
// most of its notices around the first page), then ends it as a desktop session would.
StartResult StartOnDisplay(const QString& display, const QStringList& args) {
    qvstart::Sandbox box;
    qvtest::SimPeer sim;
    StartResult run;
    const QString data = box.DataFolder();
    QDir().mkpath(data);
    qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
    QString error;
    if (!sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s})) {
        ADD_FAILURE() << error.toStdString();
        return run;
    }
    // A normal window (not minimised), no first-run dialog.
    qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                     "[FORM MAIN]\r\nSTATE=0\r\n[OPTION]\r\nPROXY=" +
                         sim.ProxySetting().toLatin1() + "\r\n");
    QProcessEnvironment env = box.Env();
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"QT_LOGGING_RULES"_s);
    env.remove(u"QTWEBENGINE_CHROMIUM_FLAGS"_s);
    env.insert(u"DISPLAY"_s, display);
    env.insert(u"BROWSER"_s, u"/bin/true"_s); // nothing outside the sandbox is opened
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(box.Program(), args);
    if (!p.waitForStarted(qvstart::kStartDeadlineMs)) {
        ADD_FAILURE() << "the program did not start";
        return run;
    }
    run.pageLoaded = qvtest::RunUntil(
        [&] {
            for (const QJsonValue& v : sim.Requests())
                if (v.toObject().value("path"_L1).toString() == u"/"_s) return true;
            return p.state() == QProcess::NotRunning;
        },
        qvstart::kStartDeadlineMs);
    qvtest::RunUntil([] { return false; }, 5000);
    if (p.state() != QProcess::NotRunning) {
        ::kill(pid_t(p.processId()), SIGTERM);
        run.endedCleanly = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
                           p.exitCode() == 0;
    }
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished();
    }
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

// The engine's diagnostics as they look on the standard error.
QStringList EngineDiagnostics(const QString& err) {
    static const QRegularExpression chromiumLine(
        uR"(^\[\d+:\d+:\d+/\d+\.\d+:(INFO|WARNING|ERROR|VERBOSE\d*):)"_s);
    QStringList found;
    for (const QString& line : err.split(u'\n')) {
        if (line.startsWith(u"qt.webengine"_s) || line.contains(u"GL Type:"_s) ||
            line.startsWith(u"Init Parameters:"_s) || line.startsWith(u"  *  "_s) ||
            line.contains(u"WebEngineContext used before"_s) ||
            line.startsWith(u"Sandboxing disabled"_s) || line.startsWith(u"js: "_s) ||
            chromiumLine.match(line).hasMatch())
            found << line;
    }
    return found;
}

} // namespace

TEST(QuietStart, NoEngineDiagnosticsOnStandardErrorUnlessDebug) {
    VirtualDisplay x;
    QString error;
    ASSERT_TRUE(x.Start(&error)) << error.toStdString();

    const StartResult normal = StartOnDisplay(x.Display(), {});
    EXPECT_TRUE(normal.pageLoaded) << normal.err.toStdString();
    EXPECT_TRUE(normal.endedCleanly) << normal.err.toStdString();
    EXPECT_EQ(EngineDiagnostics(normal.err), QStringList()) << normal.err.toStdString();

    // "/debug" lets the engine's own report through.
    const StartResult debug = StartOnDisplay(x.Display(), {u"/debug"_s});
    EXPECT_TRUE(debug.pageLoaded) << debug.err.toStdString();
    EXPECT_TRUE(debug.err.contains(u"qt.webenginecontext"_s)) << debug.err.toStdString();
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
