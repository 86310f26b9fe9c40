#include "app/ProgramState.h"

#include "app/AppContext.h"
#include "ports/WindowHost.h"
#include "store/SettingsStore.h"
#include "tasks/Accounts.h"
#include "app/AccountAccess.h"
#include "app/TaskListCommands.h"
#include "tasks/TaskListFile.h"
#include "util/File.h"
#include "util/SecretBox.h"
#include "util/SiteIds.h"

#include <QFileInfo>
#include <algorithm>

namespace qv {

namespace {

const QString kFormMain = QStringLiteral("FORM MAIN");

// Window geometry; defaults centre a 1200 x 700 window (or the screen, when smaller): the grid
// shows its titles and the toolbar its search box at that size. When the file exists, the next
// instance started meanwhile opens 26 pixels further down and right.
void LoadWindowPlacement(SettingsStore& store, MainWindowFrame& frame, bool fileExists) {
    const QRect screen = frame.ScreenPixels();
    const int defWidth = std::min(kDefaultWindowWidthPx, screen.width()) * kTwipsPerPixel;
    const int defHeight = std::min(kDefaultWindowHeightPx, screen.height()) * kTwipsPerPixel;
    auto readForm = [&](const char* key, int def, qint64 min, qint64 max) {
        return ReadInt(store.Read(kFormMain, QString::fromLatin1(key), QString::number(def)), def,
                       min, max);
    };
    constexpr int limit = kWindowCoordLimitTwips;
    auto position = [&](const char* key, int def) {
        return std::clamp(readForm(key, def, INT32_MIN, INT32_MAX), -limit, limit);
    };
    auto size = [&](const char* key, int def) {
        return std::clamp(readForm(key, def, INT32_MIN, INT32_MAX), 0, limit);
    };
    WindowGeometry g;
    g.left = position("LEFT", (screen.width() * kTwipsPerPixel - defWidth) / 2);
    g.top = position("TOP", (screen.height() * kTwipsPerPixel - defHeight) / 2);
    g.width = size("WIDTH", defWidth);
    g.height = size("HEIGHT", defHeight);
    g.shadeHeight = readForm("WINDOW SHADE", 0, -32768, 32767);
    g.state = readForm("STATE", 1, -32768, 32767);
    frame.PlaceWindow(g);

    if (!fileExists) return;
    const WindowGeometry placed = frame.Geometry();
    // Computed wide and clamped: the window may report any position.
    auto moved = [](int position) {
        const qint64 next = qint64(position) + kNextInstanceOffsetPx * kTwipsPerPixel;
        return QString::number(std::clamp<qint64>(next, -limit, limit));
    };
    store.Write(kFormMain, QStringLiteral("LEFT"), moved(placed.left));
    store.Write(kFormMain, QStringLiteral("TOP"), moved(placed.top));
    store.Write(kFormMain, QStringLiteral("WIDTH"), QString::number(placed.width));
    store.Write(kFormMain, QStringLiteral("HEIGHT"),
                QString::number(placed.shadeHeight != 0 ? placed.shadeHeight : placed.height));
}

void SaveWindowPlacement(SettingsStore& store, const WindowGeometry& g) {
    store.Write(kFormMain, QStringLiteral("LEFT"), QString::number(g.left));
    store.Write(kFormMain, QStringLiteral("TOP"), QString::number(g.top));
    store.Write(kFormMain, QStringLiteral("WIDTH"), QString::number(g.width));
    store.Write(kFormMain, QStringLiteral("HEIGHT"),
                QString::number(g.shadeHeight != 0 ? g.shadeHeight : g.height));
    store.Write(kFormMain, QStringLiteral("WINDOW SHADE"), QString::number(g.shadeHeight));
    store.Write(kFormMain, QStringLiteral("STATE"), QString::number(g.state));
}

// Old logs, benchmarks and legacy backups (".qvtask" backups are kept).
void CleanOldFiles(const StartupState& startup, const QDateTime& now) {
    clsFile files;
    const QString& data = startup.dataFolder;
    files.CleanOldFiles(data + QStringLiteral("/Log"), QStringLiteral("*.log"), 7, now);
    files.CleanOldFiles(data + QStringLiteral("/Log"), QStringLiteral("*.txt"), 7, now);
    files.CleanOldFiles(data + QStringLiteral("/Log/デバッグ"), QStringLiteral("*.txt"), 30, now);
    files.CleanOldFiles(data + QStringLiteral("/Bench"), QStringLiteral("*.csv"), 30, now);
    files.CleanOldFiles(startup.BackupFolder(), QStringLiteral("*.dat"), 14, now);
}

} // namespace

QString SearchHistoryFile(const StartupState& startup) {
    return startup.dataFolder + QStringLiteral("/Search.Txt");
}

void LoadSettings(AppContext& ctx, const LoadSettingsOptions& options) {
    Settings& s = ctx.settings;
    const Settings defaults = DefaultSettings(ctx.startup);
    ctx.refreshCancelled = false; // a cancelled start-up refresh does not hold for this load
    SettingsStore store(ctx.startup);
    const bool fileExists = QFileInfo::exists(store.ResolvePath({}));
    s.firstRun = !fileExists;
    store.BeginSession();

    LoadWindowPlacement(store, ctx.host, fileExists);
    SecretBox box;
    UnopenedSettings unopened = ReadSettingKeys(store, s, defaults, box);
    // The account files after the login settings they take the default accounts from.
    UnopenedPasswords unopenedAccounts;
    LoadAccountList(ctx, QString(kYahoo), AccountFileName(ctx, QString(kYahoo)),
                    &unopenedAccounts);
    LoadAccountList(ctx, QString(kRakuten), AccountFileName(ctx, QString(kRakuten)),
                    &unopenedAccounts);
    if (unopenedAccounts.count > 0) {
        unopened.keys << QStringLiteral("%1 in the multi account files")
                             .arg(unopenedAccounts.count);
        if (unopened.why.isEmpty()) unopened.why = unopenedAccounts.why;
    }
    if (!unopened.keys.isEmpty())
        ctx.console.ReportUnopenedPasswords(unopened.keys.join(QStringLiteral(", ")),
                                            unopened.why);
    store.EndSession(); // the moved geometry reaches the file here; failures are ignored

    // The last task list: a "*.qvtask" on the command line (as the command-line reader
    // found it: unquoted, in any letter case), else the last saved one unless another instance
    // runs (it may have that list open).
    QString file = ctx.startup.taskListFile;
    if (file.isEmpty() && !options.anotherInstanceRunning)
        file = store.Read(QStringLiteral("SYSTEM"), QStringLiteral("LAST FILE"));
    if (!file.isEmpty() && QFileInfo::exists(file)) {
        // A command-line bid discards this list: refreshing its every task first would only
        // delay the bid, perhaps past its moment.
        LoadTaskListFile(ctx, file, s.launchRefresh == 1 && !ctx.startup.commandLineBidMode, true,
                         false);
    } else {
        NewTaskList(ctx);
        if (!file.isEmpty()) ctx.tasks.SetCurrentFile(file);
    }

    CleanOldFiles(ctx.startup, ctx.clock.Now());
    s.searchHistory = LoadSearchHistory(SearchHistoryFile(ctx.startup));
}

bool SaveSettings(AppContext& ctx) {
    const Settings& s = ctx.settings;
    SettingsStore store(ctx.startup);
    store.BeginSession();

    SaveWindowPlacement(store, ctx.host.Geometry());
    WriteMainWindowSettingKeys(store, s);

    // An unnamed list with tasks is saved as the default list; naming that file here lets
    // the next start open it again.
    const bool saveList = !ctx.tasks.CurrentFile().isEmpty() || ctx.tasks.HasTasks();
    const QString named = ctx.tasks.CurrentFile().isEmpty() && saveList
                              ? DefaultTaskListPath(ctx.startup)
                              : ctx.tasks.CurrentFile();
    // A list file that failed to load is left alone; tasks entered since go beside it.
    const QString listFile =
        ctx.tasks.HasTasks() ? SavePathAvoidingQuarantine(ctx, named) : named;
    store.Write(QStringLiteral("SYSTEM"), QStringLiteral("LAST FILE"), listFile);

    SecretBox box;
    WriteOptionSettingKeys(store, s, box,
                           [&ctx](const QString& line) { ctx.console.WriteDebugLog(line); });
    const bool written = store.EndSession();

    // Account files of older versions hold plain or older-form passwords: resealed here.
    for (const char* site : {kSiteYahoo, kSiteRakuten})
        ResealAccountFile(ctx, AccountFileName(ctx, QString::fromLatin1(site)), box);

    if (saveList) SaveTaskListFile(ctx, listFile, false);
    SaveSearchHistory(SearchHistoryFile(ctx.startup), s.searchHistory);
    return written;
}

} // namespace qv
