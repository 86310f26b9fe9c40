#pragma once
// The main window's toolbar commands that act on the list, the pages and the site: the
// "ファイル" button and its drop-down (new list, add, split save, the list files), "保存",
// the "タスク" drop-down, "ヘルプ", "アカウント" (Shift opens the page in the system's
// browser), "サイト選択". Commands of other windows and of the web pane are
// hooks the program connects; an unset hook does nothing.
#include <QObject>
#include <QStringList>
#include <functional>

class QMenu;

namespace qv {

struct AppContext;
class FormMain;

class ToolbarCommands : public QObject {
    Q_OBJECT
public:
    ToolbarCommands(FormMain& form, AppContext& ctx);

    struct Hooks {
        std::function<void()> refreshAllTasks;  // the "タスク" button
        std::function<void()> openOptions;      // "環境設定"
        std::function<void()> openImport;       // "インポート"
        std::function<void()> showReportText;   // "ヘルプ" → "報告用テキスト表示"
        // Merges a list file with progress ("追加読込"); unset: OpenTaskList with merge.
        std::function<bool(const QString& path)> mergeListFile;
    };
    Hooks hooks;

    // The "ファイル" drop-down again from the list folder (after a save).
    void RebuildFileMenu();
    // Selects the site ("YAHOO" or "RAKUTEN"): the site button, the "アカウント" drop-down.
    void SelectSiteAndShow(const QString& siteId, bool showStartPage);
    // The pages of the "ヘルプ" drop-down: entry caption and manual page ("" for the others).
    static const QList<std::pair<QString, QString>>& HelpEntries();

    void OpenList();     // "ファイル" / Ctrl+O
    void SaveList();     // Ctrl+S: the current file, or a name asked for
    void SaveListAs();   // "保存" / Ctrl+Shift+S

private:
    void BuildTaskMenu();
    // "落札結果" of the "タスク" menu: the results window over the open list.
    void ShowResults();
    void BuildHelpMenu();
    void BuildSiteMenu();
    void ShowInPane(const QString& address);
    void ShowExternal(const QString& address);
    void AfterListChange();

    FormMain& m_form;
    AppContext& m_ctx;
    QStringList m_accountUrls;
};

} // namespace qv
