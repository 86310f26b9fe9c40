#pragma once
// Process-wide start-up state: data folder, run mode, command-line flags, folder tree.
#include <QString>
#include <QStringList>

namespace qv {

enum class RunMode { Single = 0, Multi = 1, Portable = 2 };

struct StartupState {
    QString programFolder;       // folder of the executable, without trailing "/"
    QString programExecutable;   // file name of the executable
    QString dataFolder;          // root of all data files, without trailing "/"
    bool portable = false;
    RunMode runMode = RunMode::Single;
    qint16 multiplex = 1;
    bool commandLineBidMode = false;
    bool debugMode = false;
    QString debugLogName;        // relative to dataFolder, or the "/log" path in bid mode
    QString commandLineLogPath;  // "/log=" value (bid mode)
    QStringList commandLine;     // tokens, as split by the command-line reader

    QString SettingsFile() const { return dataFolder + QStringLiteral("/SYSTEM.INI"); }
    QString TaskListFolder() const { return dataFolder + QStringLiteral("/タスクリスト"); }
    QString BackupFolder() const { return TaskListFolder() + QStringLiteral("/バックアップ"); }
};

} // namespace qv
