#pragma once
// Process-wide start-up state: data folder, run mode, command-line flags, folder tree.
#include "store/RunMode.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace qv {

struct StartupState {
    QString programFolder;     // folder of the executable, without trailing "/"
    QString programExecutable; // file name of the executable
    // The files the program ships with (the reminder's sound, languages): ResourceFolder().
    QString resourceFolder;
    QString dataFolder;        // root of all data files, without trailing "/"
    bool portable = false;
    RunMode runMode = RunMode::Single;
    qint16 multiplex = 1;
    bool commandLineBidMode = false;
    bool debugMode = false;
    QString debugLogName;       // relative to dataFolder, or the "/log" path in bid mode
    QString commandLineLogPath; // "/log=" value (bid mode)
    QStringList commandLine;    // tokens, as split by the command-line reader
    bool autoStart = false;     // "/auto": start the tour after start-up
    bool contextStart = false;  // "/context": started from the browser's context menu
    bool headless = false;      // "/headless": no windows even where a display is available
    QString startUrl;           // "/url" value
    QString taskListFile;       // a "*.qvtask" token: open this list instead of the last one
    // "/restart-after=PID,PID": a restart; the start waits until these processes have ended.
    QString restartAfter;

    // Set by InitialiseRunModeData (app/StartupSequence.h).
    QString engineVersion;      // the embedded browser engine's version text
    QString userAgent;          // of the direct (browser-less) fetches
    QString systemMediaFolder;  // sounds offered by the options dialog
    QString languageFolder;     // resource folder + "/Language"
    QString programFilesFolder; // initial folder when the user picks an external browser
    // The browser-engine values as read or written (browser emulation, document mode,
    // connections per server); 0 when absent.
    quint32 browserEmulation = 0;
    quint32 documentMode = 0;
    quint32 maxConnections = 0;

    QString SettingsFile() const { return dataFolder + QStringLiteral("/SYSTEM.INI"); }
    QString TaskListFolder() const { return dataFolder + QStringLiteral("/タスクリスト"); }
    QString BackupFolder() const { return TaskListFolder() + QStringLiteral("/バックアップ"); }
    QString IntervalFolder() const { return dataFolder + QStringLiteral("/Interval"); }
};

// The folder of the files the program ships with, found from the program's own folder: the
// installed layout "<prefix>/bin/quorvin" with "<prefix>/share/quorvin" when that folder exists,
// else the program folder itself (the build folder, where they are copied beside the program).
QString ResourceFolder(const QString& programFolder);
// The state's resource folder, or the program folder where none was set.
QString ResourceFolderOf(const StartupState& state);

// Words of a title marker that start every main-window caption.
QString RunModeWord(RunMode mode); // "SINGLE", "MULTI", "PORTABLE"

struct DataFolderChoice {
    QString folder;
    bool portable = false;
};

// "$XDG_DATA_HOME/Quorvin" (default "~/.local/share/Quorvin"); a file "SaveHere.INI" in the
// program folder makes the program folder the data folder (portable; its contents are not
// read).
DataFolderChoice ChooseDataFolder(const QString& programFolder);

// Reads the switches of the command line (the words after the program name) into `state`:
// "/bid" (never together with "/context"), "/debug", "/log=path", "/auto", "/url" and its
// value, "/context", and a "*.qvtask" file.
void ParseCommandLine(const QStringList& words, StartupState& state);

// The one reading of the setting MULTIPLEX, used by the run mode here and by the settings'
// working copy, so that a save never changes the mode of the next start: a whole
// number in the 16-bit range (spaces around it allowed); anything else gives the default 1.
qint16 MultiplexFromText(const QString& text);

// Portable: PORTABLE with multiplex 0. Otherwise MULTIPLEX of section OPTION in the settings
// file (default "1") through MultiplexFromText: 0 gives SINGLE, anything else MULTI.
void ReadRunMode(StartupState& state);

// The folders below the data folder that the program writes into; errors are ignored. The
// data folder itself is made private (0700: it holds the settings and account files), unless
// the program is portable: its data folder is then the program's own folder, whose rights are
// the installer's to choose.
void CreateFolderTree(const QString& dataFolder, bool portable = false);

// "Log/デバッグ/QVD_" + start time as "yyyy年 mm月 dd日(aaa) hh時 nn分 ss秒" + ".txt",
// relative to the data folder.
QString MakeDebugLogName(const QDateTime& now);
// Sets the debug log name for this run: the "/log" path in command-line bid mode, the
// dated name otherwise. In bid mode an existing "/log" file is deleted so the run starts
// a fresh log.
void SetUpDebugLog(StartupState& state, const QDateTime& now);

} // namespace qv
