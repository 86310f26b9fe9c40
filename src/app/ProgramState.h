#pragma once
// The program state's load at start-up and save at exit (and after the options dialog): the
// settings file (store/Settings.h) with the main window's placement, the account files, the
// last task list, the clean-up of old log, bench and backup files, and the search history.
#include "store/Settings.h"

#include <QString>

namespace qv {

struct AppContext;
struct StartupState;

// What the start-up load needs from the rest of the program.
struct LoadSettingsOptions {
    // Another instance is running: the last task list is not opened (it may be in use).
    bool anotherInstanceRunning = false;
};

// The whole load, in order: window geometry (and its write-back moved 26 pixels for the next
// instance), the settings keys (store/Settings.h ReadSettingKeys) and the account files, grid
// colours, task defaults, import options, the last task list, the clean-up of old log, bench
// and backup files, the search history. Selecting the default site, showing the console pane
// and rebuilding the saved-search menu are left to the window, from ctx.settings.
void LoadSettings(AppContext& ctx, const LoadSettingsOptions& options = {});
// The whole save, in order, to the settings file (written once), then the task list and the
// search history. False when the settings file could not be written.
bool SaveSettings(AppContext& ctx);

// Search history file "Search.Txt" in the data folder.
QString SearchHistoryFile(const StartupState& startup);

} // namespace qv
