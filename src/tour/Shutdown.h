#pragma once
// The system shutdown at the end of the close sequence after a tour that ended with the
// shutdown button down. The command comes only from the setting "SHUTDOWN COMMAND" (section
// OPTION, default "systemctl poweroff") and is started as a program with an argument list,
// never through a shell.
#include <QString>
#include <QStringList>
#include <functional>

namespace qv {

struct Settings;

struct ShutdownCommand {
    QString program;
    QStringList arguments;
};

// Splits the setting into program and arguments (blanks separate, double quotes group, as
// QProcess::splitCommand). An empty program means nothing to run.
ShutdownCommand SplitShutdownCommand(const QString& setting);

// Starts the command detached. False when the setting is empty or the program could not be
// started (in a test process: also when the program is not inside the temporary folder).
// Call it only as the last act of the program's close sequence. The attempt and its result
// go to `log` (the debug log) when given.
bool RunShutdownCommand(const Settings& settings,
                        const std::function<void(const QString&)>& log = {});

} // namespace qv
