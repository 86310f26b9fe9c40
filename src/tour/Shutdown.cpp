#include "tour/Shutdown.h"

#include "store/Settings.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace qv {

namespace {

// In a test process (QUORVIN_TEST_NO_POWEROFF=1, set by the test environment) only a program
// given by its path inside the temporary folder may run, so that no test can ever start the
// real command.
bool AllowedHere(const QString& program) {
    if (qEnvironmentVariable("QUORVIN_TEST_NO_POWEROFF") != QLatin1String("1")) return true;
    const QFileInfo f(program);
    if (!f.isAbsolute()) return false;
    const QString temp = QDir(QDir::tempPath()).canonicalPath() + QLatin1Char('/');
    return f.canonicalFilePath().startsWith(temp);
}

} // namespace

ShutdownCommand SplitShutdownCommand(const QString& setting) {
    QStringList parts = QProcess::splitCommand(setting.trimmed());
    ShutdownCommand c;
    if (parts.isEmpty()) return c;
    c.program = parts.takeFirst();
    c.arguments = parts;
    return c;
}

bool RunShutdownCommand(const Settings& settings, const std::function<void(const QString&)>& log) {
    auto write = [&](const QString& line) {
        if (log) log(line);
    };
    const ShutdownCommand c = SplitShutdownCommand(settings.shutdownCommand);
    const QString shown = QStringList(QStringList{c.program} + c.arguments).join(QLatin1Char(' '));
    if (c.program.isEmpty()) {
        write(QStringLiteral("x Shutdown: no SHUTDOWN COMMAND set"));
        return false;
    }
    write(QStringLiteral("o Shutdown: starting ") + shown);
    if (!AllowedHere(c.program)) {
        write(QStringLiteral("x Shutdown: refused in a test process: ") + shown);
        return false;
    }
    const bool started = QProcess::startDetached(c.program, c.arguments);
    write(started ? QStringLiteral("o Shutdown: started ") + shown
                  : QStringLiteral("x Shutdown: could not start ") + shown);
    return started;
}

} // namespace qv
