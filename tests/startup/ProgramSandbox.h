#pragma once
// Starting the real `quorvin` program in a sandbox of private XDG folders (tests and benchmark).
#include "RunUntil.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace qvstart {

using qvtest::TempDir;
using qvtest::WriteAll;

inline const QString kProgram = QStringLiteral(QUORVIN_PROGRAM);
inline const QString kAlready = QStringLiteral("本アプリケーションは、既に起動しています。");
inline const QString kHow =
    QStringLiteral("多重起動するには、環境設定で\"多重起動を許可する\"にチェックを入れて下さい。");
constexpr int kStartDeadlineMs = 120000; // the browser engine starts slowly on a busy machine

using qvtest::RunUntil;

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
    // A private copy of the program: the process check compares program files, so programs
    // that other tests run at the same time from the build folder are not "this program" here.
    QString Program() const {
        const QString copy = m_root.file("bin/quorvin");
        if (!QFileInfo::exists(copy)) {
            QDir().mkpath(m_root.file("bin"));
            QFile::copy(kProgram, copy);
        }
        return copy;
    }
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
        if (m_process.waitForStarted(kStartDeadlineMs)) m_pid = m_process.processId();
    }
    ~Running() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(30000)) m_process.kill();
            m_process.waitForFinished();
        }
    }
    QString EntryFile() const { return m_box.Registry() + QStringLiteral("/%1.entry").arg(m_pid); }
    // Until its instance entry is there (it then listens for hand-overs).
    bool WaitRegistered() {
        return RunUntil(
                   [&] {
                       return QFile::exists(EntryFile()) ||
                              m_process.state() == QProcess::NotRunning;
                   },
                   kStartDeadlineMs) &&
               QFile::exists(EntryFile());
    }
    QString Out() {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }
    // SIGTERM (or SIGINT); true when it ended by itself with status 0 and took its entry along.
    bool Terminate(int signal = SIGTERM) {
        const QString entry = EntryFile();
        if (m_process.state() != QProcess::NotRunning) {
            // Not reaped yet, so the pid is still this process's (at worst a zombie).
            ::kill(pid_t(m_pid), signal);
            if (!m_process.waitForFinished(60000)) return false;
        }
        Out();
        return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0 &&
               !QFile::exists(entry);
    }
    bool Interrupt() { return Terminate(SIGINT); }
    qint64 Pid() const { return m_pid; }

private:
    const Sandbox& m_box;
    QProcess m_process;
    qint64 m_pid = 0;
    QString m_out;
};

struct Finished {
    int status = -1;
    QString out;
    QString err;
};

inline Finished RunToEnd(const Sandbox& box, const QString& program, const QStringList& args) {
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

} // namespace qvstart
