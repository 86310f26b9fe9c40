#include "ui/ToolbarCommands.h"

#include "app/AppContext.h"
#include "app/MainWindowCommands.h"
#include "ports/WindowHost.h"
#include "app/TaskListCommands.h"
#include "ui/FormMain.h"
#include "ui/FormResults.h"
#include "ui/GridTask.h"
#include "util/SiteIds.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace qv {

namespace {

QString R(const char* role) { return QString::fromLatin1(role); }
const QString kInfo = QStringLiteral("ｉ");

} // namespace

ToolbarCommands::ToolbarCommands(FormMain& form, AppContext& ctx)
    : QObject(&form), m_form(form), m_ctx(ctx) {
    connect(m_form.Action(QStringLiteral("ファイル")), &QAction::triggered, this,
            &ToolbarCommands::OpenList);
    connect(m_form.Action(QStringLiteral("保存")), &QAction::triggered, this,
            &ToolbarCommands::SaveListAs);
    connect(m_form.Action(QStringLiteral("タスク")), &QAction::triggered, this, [this] {
        if (hooks.refreshAllTasks) hooks.refreshAllTasks();
    });
    connect(m_form.Action(QStringLiteral("ヘルプ")), &QAction::triggered, this, [this] {
        ShowExternal(ManualPageUrl(m_ctx.siteHosts, QStringLiteral("Page_0_HowTo.htm")));
    });
    connect(m_form.Action(QStringLiteral("環境設定")), &QAction::triggered, this, [this] {
        if (hooks.openOptions) hooks.openOptions();
    });
    connect(m_form.Action(QStringLiteral("インポート")), &QAction::triggered, this, [this] {
        if (!hooks.openImport) return;
        const bool running = m_form.Grid().SetDisplayRefreshRunning(false);
        hooks.openImport();
        if (running) m_form.Grid().SetDisplayRefreshRunning(true);
    });
    connect(m_form.Action(QStringLiteral("ＷＥＢ：ホーム")), &QAction::triggered, this, [this] {
        ShowInPane(m_ctx.siteTable.Row(m_ctx.currentSite.SiteId).MakerPageUrl);
    });
    // The four web buttons belong to the web pane (ui/WebPaneCommands.h).
    connect(m_form.Action(QStringLiteral("アカウント")), &QAction::triggered, this, [this] {
        ShowInPane(m_accountUrls.value(0));
        m_form.EnsureMinimumHeight();
        m_form.LayOut();
    });
    connect(m_form.Action(QStringLiteral("サイト選択")), &QAction::triggered, this, [this] {
        ShowInPane(m_ctx.siteTable.Row(m_ctx.currentSite.SiteId).StartUrl);
    });
    RebuildFileMenu();
    BuildTaskMenu();
    BuildHelpMenu();
    BuildSiteMenu();
    m_form.SetFileMenuRefresh([this] { RebuildFileMenu(); });
}

// The console is hidden even when the address is then rejected, so the pane comes to the front but
// keeps its page.
void ToolbarCommands::ShowInPane(const QString& address) {
    m_form.ShowConsole(false);
    if (IsWebPageAddress(address)) Q_EMIT m_form.NavigateRequested(address);
}

void ToolbarCommands::ShowExternal(const QString& address) {
    if (IsWebPageAddress(address)) Q_EMIT m_form.ExternalPageRequested(address);
}

// Shared last step of the commands that alter the list. Without it the grid and the caption would
// still show the previous list.
void ToolbarCommands::AfterListChange() {
    m_form.Grid().RebuildTaskGrid();
    m_form.UpdateCaption();
}

// The result of opening is not consulted: grid and caption are rebuilt from whatever list the
// context holds afterwards.
void ToolbarCommands::OpenList() {
    OpenTaskList(m_ctx, QString(), false);
    AfterListChange();
}

// Saving leaves the tasks as they are, so only the caption is refreshed and the grid is not
// rebuilt.
void ToolbarCommands::SaveList() {
    SaveTaskList(m_ctx, m_ctx.tasks.CurrentFile());
    m_form.UpdateCaption();
}

void ToolbarCommands::SaveListAs() {
    SaveTaskList(m_ctx, QString());
    m_form.UpdateCaption();
}

// Can run repeatedly, since the form holds it as its refresh callback. Clearing deletes the
// actions the menu owns, and their connections go with them, so handlers do not pile up.
void ToolbarCommands::RebuildFileMenu() {
    QMenu* menu = m_form.Action(QStringLiteral("ファイル"))->menu();
    menu->clear();
    connect(menu->addAction(QStringLiteral("新しい入札タスクリスト")), &QAction::triggered, this,
            [this] {
                if (m_ctx.host.MessageBox(
                        QStringLiteral("全ての入札タスクを削除します。復帰できませんが、よろしいですか？"),
                        MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok)
                    return;
                // Grid, caption and message change only when the new list was really made; a false
                // result leaves the display alone.
                if (NewTaskList(m_ctx)) {
                    AfterListChange();
                    m_ctx.console.ShowStatusMessage(
                        QStringLiteral("全ての入札タスクを削除しました。"), kInfo, 5);
                }
            });
    connect(menu->addAction(QStringLiteral("追加読込")), &QAction::triggered, this, [this] {
        // With the hook set, the file is picked here and a cancelled dialog, giving an empty path,
        // merges nothing. Otherwise OpenTaskList does the work, with true as last argument where
        // OpenList passes false.
        if (hooks.mergeListFile) {
            const QString path = m_ctx.host.OpenFileDialog(
                QStringLiteral("タスクリスト(*.qvtask)|*.qvtask|タスクリスト(*.Dat)|*.Dat"),
                m_ctx.startup.TaskListFolder());
            if (!path.isEmpty()) hooks.mergeListFile(path);
        } else {
            OpenTaskList(m_ctx, QString(), true);
        }
        AfterListChange();
    });
    connect(menu->addAction(QStringLiteral("分割保存")), &QAction::triggered, this,
            [this] { SplitSaveTaskList(m_ctx); });
    menu->addSeparator();
    const QStringList names = FileMenuEntries(m_ctx.startup);
    for (int i = 0; i < names.size(); ++i) {
        // replace() works in place, hence the copy. A single & in a menu text marks a shortcut
        // key, so a name "A&B" is passed as "A&&B" to appear as "A&B".
        QString caption = names[i];
        connect(menu->addAction(caption.replace(u'&', QStringLiteral("&&"))), &QAction::triggered,
                this, [this, i] {
                    // The entry is opened by its position, not its name, so the menu must be
                    // rebuilt whenever the order of FileMenuEntries changes.
                    OpenTaskListEntry(m_ctx, i, false);
                    AfterListChange();
                });
    }
}

void ToolbarCommands::BuildTaskMenu() {
    QMenu* menu = m_form.Action(QStringLiteral("タスク"))->menu();
    menu->clear();
    connect(menu->addAction(QStringLiteral("終了済のオークションのみ削除")), &QAction::triggered,
            this, [this] {
                if (m_ctx.host.MessageBox(
                        QStringLiteral("オークション終了済の入札タスクのみをを全て削除します。よろしいですか？"),
                        MsgIcon::Question, MsgButtons::OkCancel) != MsgAnswer::Ok)
                    return;
                m_ctx.tasks.DeleteEndedTasks();
                AfterListChange();
                m_ctx.console.ShowStatusMessage(
                    QStringLiteral("オークション終了済の入札タスクを削除しました。"), kInfo, 5);
            });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("全タスクを保留解除(有効に)する")), &QAction::triggered,
            this, [this] {
                m_ctx.tasks.SetAllEnabled(true);
                AfterListChange();
                m_ctx.console.ShowStatusMessage(
                    QStringLiteral("全タスクの保留を解除し、有効化しました。"), kInfo, 5);
            });
    connect(menu->addAction(QStringLiteral("全タスクを保留にする")), &QAction::triggered, this,
            [this] {
                m_ctx.tasks.SetAllEnabled(false);
                AfterListChange();
                m_ctx.console.ShowStatusMessage(QStringLiteral("全タスクを保留にしました。"), kInfo,
                                                5);
            });
    // The results of the auctions bid on (ui/FormResults.h).
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("落札結果")), &QAction::triggered, this,
            [this] { ShowResults(); });
}

void ToolbarCommands::ShowResults() {
    // A window of its own beside the main window, over the list as it is now.
    auto* window = new FormResults(m_ctx.tasks.Tasks(), m_ctx.clock.Now().date(),
                                   m_ctx.startup.TaskListFolder(), &m_form);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setModal(false);
    window->show();
}

// Pairs of caption and manual page. "-" makes a separator; an empty page means that BuildHelpMenu
// picks the action by comparing the caption, so such a caption must be changed in both places.
// Captions go to the menu unaltered, which is why "Q&&A" is already doubled here.
const QList<std::pair<QString, QString>>& ToolbarCommands::HelpEntries() {
    static const QList<std::pair<QString, QString>> entries = {
        {QStringLiteral("報告用テキスト表示"), QString()},
        {QStringLiteral("-"), QString()},
        {QStringLiteral("1 - 使い方"), QStringLiteral("Page_0_HowTo.htm")},
        {QStringLiteral("2 - 準備"), QStringLiteral("Page_1_Ready.htm")},
        {QStringLiteral("3 - タスク登録"), QStringLiteral("Page_2_AddTask.htm")},
        {QStringLiteral("4 - インポート"), QStringLiteral("Page_2_Import.htm")},
        {QStringLiteral("5 - Q&&A"), QStringLiteral("Page_3_qa.htm")},
        {QStringLiteral("6 - タスクリスト"), QStringLiteral("Page_4_TaskList.htm")},
        {QStringLiteral("7 - ツールバー"), QStringLiteral("Page_5_ToolBars.htm")},
        {QStringLiteral("8 - 環境設定"), QStringLiteral("Page_6_Option.htm")},
        {QStringLiteral("9 - サイト検索"), QStringLiteral("Page_7_GoogleSearch.htm")},
        {QStringLiteral("掲示板"), QString()},
        {QStringLiteral("-"), QString()},
        {QStringLiteral("入札失敗時の対処方法"), QStringLiteral("Page_3_qa.htm#BidFailure")},
        {QStringLiteral("-"), QString()},
        {QStringLiteral("ログ閲覧"), QString()},
        {QStringLiteral("ベンチマーク閲覧"), QString()},
        {QStringLiteral("-"), QString()},
        {QStringLiteral("インストールフォルダ表示"), QString()},
        {QStringLiteral("データ保存フォルダ表示"), QString()},
    };
    return entries;
}

void ToolbarCommands::BuildHelpMenu() {
    QMenu* menu = m_form.Action(QStringLiteral("ヘルプ"))->menu();
    menu->clear();
    for (const auto& [caption, page] : HelpEntries()) {
        if (caption == u"-") {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(caption);
        const QString name = caption, pageName = page;
        connect(a, &QAction::triggered, this, [this, name, pageName] {
            const QString data = m_ctx.startup.dataFolder;
            if (!pageName.isEmpty())
                ShowExternal(ManualPageUrl(m_ctx.siteHosts, pageName));
            else if (name == u"報告用テキスト表示" && hooks.showReportText)
                hooks.showReportText();
            else if (name == u"掲示板")
                ShowExternal(m_ctx.siteHosts.Url(R(role::kMakerBoardHost), QStringLiteral("/bbs/patio.cgi")));
            else if (name == u"ログ閲覧")
                m_form.OpenWithAssociatedApp(data + QStringLiteral("/Log"));
            else if (name == u"ベンチマーク閲覧")
                m_form.OpenWithAssociatedApp(data + QStringLiteral("/Bench"));
            else if (name == u"インストールフォルダ表示")
                m_form.OpenWithAssociatedApp(QCoreApplication::applicationDirPath());
            else if (name == u"データ保存フォルダ表示")
                m_form.OpenWithAssociatedApp(data);
        });
    }
}

void ToolbarCommands::BuildSiteMenu() {
    QMenu* menu = m_form.Action(QStringLiteral("サイト選択"))->menu();
    menu->clear();
    connect(menu->addAction(QStringLiteral("ヤフオク!")), &QAction::triggered, this,
            [this] { SelectSiteAndShow(QString(kYahoo), true); });
    connect(menu->addAction(QStringLiteral("楽天オークション")), &QAction::triggered, this,
            [this] { SelectSiteAndShow(QString(kRakuten), true); });
    SelectSiteAndShow(m_ctx.currentSite.SiteId, false);
}

// SelectSite must come first: the button image, the account addresses and the menu are all taken
// from its result, and the start page is looked up from the current site afterwards.
void ToolbarCommands::SelectSiteAndShow(const QString& siteId, bool showStartPage) {
    const SiteSelection sel = SelectSite(m_ctx.currentSite, m_ctx.siteTable, siteId);
    m_form.SetSiteButton(sel.ImageKey, sel.Tooltip);
    m_accountUrls = sel.MenuUrls;
    QMenu* menu = m_form.Action(QStringLiteral("アカウント"))->menu();
    menu->clear();
    // Entry 0 is the button's own page; the drop-down holds entries 1 to 25.
    for (int k = 1; k < sel.MenuNames.size() && k <= 25; ++k) {
        // An empty name counts as a separator too, and k still advances, so names and addresses
        // stay paired. With 30 names, entries 1 to 25 are handled and 26 to 29 are left out.
        if (sel.MenuNames[k] == u"-" || sel.MenuNames[k].isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // Copied into the handler, so the entry keeps its own address; a missing address gives an
        // empty string.
        const QString url = sel.MenuUrls.value(k);
        connect(menu->addAction(sel.MenuNames[k]), &QAction::triggered, this, [this, url] {
            // Shift is tested at the moment of the click, and sends the page to the external
            // browser instead of the pane.
            if (m_form.IsShiftHeld()) ShowExternal(url);
            else ShowInPane(url);
        });
    }
    if (showStartPage) ShowInPane(m_ctx.siteTable.Row(m_ctx.currentSite.SiteId).StartUrl);
}

} // namespace qv
