#pragma once
// The main window's load and close as far as the core takes part: the caption, the splash
// window's message pane, loading a task-list file into the running program with progress, the
// console log written at the close and the logins left behind for the browser.
#include "app/TaskListCommands.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace qv {

struct AppContext;
struct StartupState;
class BidEngine;

// "QUORVIN " + run mode + " " + version (+ " Debug") + " [ " + the list's file name without
// folder + " ]", or " [ 新規タスクリスト ]" while the list has no file.
QString MainWindowCaption(const AppContext& ctx);

// The splash window's first line: "ようこそ！ クオルヴィン Version" + version + " へ！".
QString SplashWelcomeText();
inline const QString kSplashRefreshText = QStringLiteral("タスクリストの情報を更新します。");
inline const QString kLoadFailedText = QStringLiteral(
    "読込に失敗しました。タスクリストデータが壊れているか、タスクリストデータではありません。");

// Appends a line to the splash pane (its last 1000 characters are kept) and shows it.
void AppendSplashLine(AppContext& ctx, const QString& line);
// Empties the pane (a splash window opens with an empty pane).
void ClearSplashPane(AppContext& ctx);

// The splash lines after the settings load: "省略しました。" when the start-up refresh is off;
// with LAUNCH MY SHORTCUT 1 the synchronisation of saved searches through `syncSavedSearches`
// (returns how many it read; absent: the synchronisation is not available and fails).
void RunSplashSettingsSteps(AppContext& ctx, const std::function<int()>& syncSavedSearches);

// (LoadTaskListWithProgress, the load of a list file with these lines, is in
// app/TaskListCommands.h.)

// The console log of the close: DataFolder + "/Log/QV_" + "yyyy年 mm月 dd日(aaa) hh時 nn分 ss秒"
// + ".log".
QString ConsoleLogPath(const StartupState& startup, const QDateTime& now);
// Writes the console text there (Shift_JIS, CR LF); returns the path, "" when it failed.
QString WriteConsoleLog(AppContext& ctx);

// Where the web pane goes for a text handed over by another start (and for "/url" at start):
// for a Yahoo! auction the item page built from its ID, for a Rakuten one the address routed
// through the maker's affiliate redirect; "" when the text holds no auction.
QString HandOverAddress(const AppContext& ctx, const QString& text);

// YAHOO RESTORE / RAKUTEN RESTORE: logs the default account of each site so marked in through
// its engine, so that the browser is left logged in with it. The outcome of each goes to the
// debug log (never the password).
void RestoreSiteLogins(AppContext& ctx, const std::function<BidEngine*(const QString&)>& engineFor);

} // namespace qv
