#include "tour/Shutdown.h"

#include "app/Settings.h"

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

bool RunShutdownCommand(const Settings& settings) {
    const ShutdownCommand c = SplitShutdownCommand(settings.shutdownCommand);
    if (c.program.isEmpty() || !AllowedHere(c.program)) return false;
    return QProcess::startDetached(c.program, c.arguments);
}

} // namespace qv
