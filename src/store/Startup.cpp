/*
 * Turns the program's folder and command line into the StartupState that the rest of the start
 * works from. ParseCommandLine fills in the switches, and SetUpDebugLog relies on them to pick the
 * log name. ReadRunMode takes the portable flag and the data folder as already set, because it
 * reads the settings file through a SettingsStore built on the same state.
 */
#include "store/Startup.h"

#include "store/Settings.h"
#include "store/SettingsStore.h"
#include "util/AtomicWrite.h"
#include "util/CommandLine.h"
#include "util/JapaneseDate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv {

QString RunModeWord(RunMode mode) {
    switch (mode) {
    case RunMode::Single:
        return QStringLiteral("SINGLE");
    case RunMode::Multi:
        return QStringLiteral("MULTI");
    case RunMode::Portable:
        return QStringLiteral("PORTABLE");
    }
    return {};
}

QString ResourceFolder(const QString& programFolder) {
    // Without this, an empty folder would make the path below start at the file system's root.
    if (programFolder.isEmpty()) return programFolder;
    // A program in /usr/bin gives /usr/share/quorvin; cleanPath resolves the ".." in the text
    // alone.
    const QString installed = QDir::cleanPath(programFolder + QStringLiteral("/../share/quorvin"));
    if (QFileInfo(installed).isDir()) return installed;
    return programFolder;
}

QString ResourceFolderOf(const StartupState& state) {
    return state.resourceFolder.isEmpty() ? state.programFolder : state.resourceFolder;
}

DataFolderChoice ChooseDataFolder(const QString& programFolder) {
    if (!programFolder.isEmpty() &&
        QFileInfo::exists(programFolder + QStringLiteral("/SaveHere.INI")))
        return {programFolder, true};
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.local/share");
    return {base + QStringLiteral("/Quorvin"), false};
}

void ParseCommandLine(const QStringList& words, StartupState& state) {
    state.commandLine = words;
    // Must be set before the bid and address steps below, which both test it.
    state.contextStart = !OptionPresent(words, QStringLiteral("/context")).isEmpty();
    // A start from the browser's context menu never bids, whatever else it carries.
    state.commandLineBidMode =
        !state.contextStart && !OptionPresent(words, QStringLiteral("/bid")).isEmpty();
    state.debugMode = !OptionPresent(words, QStringLiteral("/debug")).isEmpty();
    state.autoStart = !OptionPresent(words, QStringLiteral("/auto")).isEmpty();
    state.headless = !OptionPresent(words, QStringLiteral("/headless")).isEmpty();
    state.commandLineLogPath = AssignmentValue(words, QStringLiteral("/log"));
    state.startUrl = OptionValue(words, QStringLiteral("/url"));
    // The browser entry's desktop file hands over "quorvin:" + the page's address.
    if (state.contextStart) state.startUrl = AddressFromSchemeUrl(state.startUrl);
    // Keeps the matching word itself, not just whether there was one.
    state.taskListFile = OptionPresent(words, QStringLiteral("*.qvtask"));
    state.restartAfter = AssignmentValue(words, QStringLiteral("/restart-after"));
}

qint16 MultiplexFromText(const QString& text) {
    // The range given to ReadInt makes the cast lossless: 40000 gives the default 1 instead of
    // wrapping to -25536.
    return static_cast<qint16>(ReadInt(text, 1, -32768, 32767));
}

void ReadRunMode(StartupState& state) {
    if (state.portable) {
        state.runMode = RunMode::Portable;
        state.multiplex = 0;
        return;
    }
    SettingsStore store(state);
    state.multiplex = MultiplexFromText(
        store.Read(QStringLiteral("OPTION"), QStringLiteral("MULTIPLEX"), QStringLiteral("1")));
    // A negative value counts as MULTI too, and so does text that does not convert, which is 1 by
    // now.
    state.runMode = state.multiplex == 0 ? RunMode::Single : RunMode::Multi;
}

void CreateFolderTree(const QString& dataFolder, bool portable) {
    if (dataFolder.isEmpty()) return;
    // Done before mkpath, which would otherwise create a missing data folder with ordinary rights.
    if (!portable) MakePrivateFolder(dataFolder);
    QDir root(dataFolder);
    for (const char* sub : {"タスクリスト/バックアップ", "Log/デバッグ", "Bench", "Interval"})
        root.mkpath(QString::fromUtf8(sub));
}

QString MakeDebugLogName(const QDateTime& now) {
    return QStringLiteral("Log/デバッグ/QVD_") + JapaneseDateTimeStamp(now) +
           QStringLiteral(".txt");
}

void SetUpDebugLog(StartupState& state, const QDateTime& now) {
    if (state.commandLineBidMode) {
        // Stays empty when bid mode was started without a log path; the dated name does not step
        // in.
        state.debugLogName = state.commandLineLogPath;
        if (!state.commandLineLogPath.isEmpty() && QFileInfo(state.commandLineLogPath).isFile())
            QFile::remove(state.commandLineLogPath);
        return;
    }
    state.debugLogName = MakeDebugLogName(now);
}

} // namespace qv
