#include "program/ProgramWindow.h"

#include "app/AppContext.h"
#include "app/Lifecycle.h"
#include "app/MainWindowCommands.h"
#include "system/SystemIntegration.h"
#include "ports/WindowHost.h"
#include "notify/desktop/Desktop.h"
#include "notify/desktop/SoundPlayer.h"
#include "notify/desktop/Tray.h"
#include "tour/Tour.h"
#include "ui/FormLogo.h"
#include "ui/FormMain.h"
#include "ui/GridTask.h"
#include "ui/FormAccount.h"
#include "ui/FormImport.h"
#include "ui/FormOption.h"
#include "ui/ItemPreviewPane.h"
#include "ui/MainTimers.h"
#include "ui/WebPaneCommands.h"
#include "ui/WebPanePreview.h"
#include "ui/TaskPage.h"
#include "ui/TaskMenus.h"
#include "ui/ToolbarCommands.h"
#include "util/SiteIds.h"
#include "web/engine/BrowserSession.h"

#include <QApplication>
#include <QToolBar>

namespace qv {

ProgramWindow::ProgramWindow(AppContext& ctx) : m_ctx(ctx) {
    m_tray = std::make_unique<CTray>();
    m_sound = std::make_unique<SoundPlayer>();
    m_form = std::make_unique<FormMain>(ctx.tasks, ctx.settings, ctx.clock, m_tray.get());
    m_form->SetCaptionSource([&ctx] { return MainWindowCaption(ctx); });
    ConnectItemPreview(*m_form, ctx);
    connect(m_form.get(), &FormMain::CloseRequested, this, &ProgramWindow::CloseRequested);
    connect(m_form.get(), &FormMain::OperationRefusedWhileBusy, this, [&ctx] {
        ctx.console.ShowStatusMessage(QStringLiteral("データ更新中は操作できません。"),
                                      QStringLiteral("！"), 5);
    });
    ctx.showFirstRegistrationHint = [this] { m_form->Timers().ShowMemorandum(); };
    taskDialogOpen = [] { return TaskDialogIsOpen(); };
    // "これをタスク登録": the previewed item in the task dialog.
    connect(&m_form->ItemPreview(), &ItemPreviewPane::AddRequested, this,
            [this] { OpenTaskDialog(-1); });
    connect(m_tray.get(), &CTray::RestoreRequested, this,
            [this] { RestoreFromTray(m_form.get()); });
    // A double click on the icon takes the window back for good: the icon goes and the
    // window is laid out again.
    connect(m_tray.get(), &CTray::DblClick, this, [this] {
        RestoreFromTray(m_form.get());
        m_tray->DeleteIcon();
        m_form->LayOut();
    });
    // The search box and its drop-down show their pages in the web pane, or in the system's
    // browser.
    connect(m_form.get(), &FormMain::NavigateRequested, this, [this](const QString& address) {
        if (m_browser) m_browser->ShowPage(address);
    });
    connect(m_form.get(), &FormMain::ExternalPageRequested, this, [&ctx](const QString& address) {
        const LaunchOutcome out =
            OpenInExternalBrowser(address, ctx.settings.browser, DesktopLaunchHooks());
        if (!out.ok && !out.message.isEmpty())
            ctx.host.MessageBox(out.message, MsgIcon::Warning, MsgButtons::Ok);
    });
    m_menus = new TaskMenus(*m_form, ctx);
    m_toolbar = new ToolbarCommands(*m_form, ctx);
    // Paste, a dropped list and "追加読込" merge through the load-progress window.
    const auto merge = [this, &ctx](const QString& path) {
        return LoadTaskListThroughSplash(*m_form, ctx, path, true);
    };
    m_menus->hooks.mergeListFile = merge;
    m_toolbar->hooks.mergeListFile = merge;
    m_menus->hooks.openList = [this] { m_toolbar->OpenList(); };
    m_menus->hooks.saveList = [this] { m_toolbar->SaveList(); };
    m_menus->hooks.saveListAs = [this] { m_toolbar->SaveListAs(); };
    // The task dialog: a task's change (entry 0, double-click) and a found item's registration.
    m_menus->hooks.openTaskDialog = [this](int index) {
        if (index >= 0) OpenTaskDialog(index);
    };
    m_menus->hooks.openItemDialog = [this] { OpenTaskDialog(-1); };
    m_toolbar->hooks.openOptions = [this] { OpenOptions(); };
    // "入札を確認": the task's bid history in the web pane.
    m_menus->hooks.showBidHistory = [this](int index) {
        if (!m_browser || index < 0 || index >= m_ctx.tasks.Count()) return;
        const BidTask& task = m_ctx.tasks.at(index);
        const BidHistoryPage page =
            BidHistoryAddress(task.Site, task.Url[0], task.AuctionKey, m_ctx.siteHosts);
        if (page.address.isEmpty()) return;
        if (page.fresh) m_browser->NavigateFresh(page.address);
        else m_browser->NavigateWithReferer(page.address);
    };
    m_toolbar->hooks.openImport = [this] { OpenImport(); };
}

void ProgramWindow::OpenImport() {
    // The hooks are built anew for each run of the import window, and the browser is looked up
    // when the address is asked for, giving an empty address without a web pane.
    FormImportHooks hooks;
    // Index 4 imports the page the main window's browser shows.
    hooks.mainBrowserUrl = [this] { return m_browser ? m_browser->CurrentUrl() : QString(); };
    hooks.savedSearchesChanged = [this] { m_form->RebuildSavedSearchMenu(); };
    hooks.launch = DesktopLaunchHooks();
    FormImport::Run(m_ctx, m_sessions, std::move(hooks), m_form.get());
}

FormOptionHooks ProgramWindow::OptionHooks() {
    FormOptionHooks hooks;
    hooks.restart = [this] {
        if (m_ctx.restartProgram) m_ctx.restartProgram();
    };
    hooks.openAccountManager = [this](int siteRow) {
        FormAccount::Edit(m_ctx, siteRow == 0 ? QString(kYahoo) : QString(kRakuten),
                          QApplication::activeModalWidget());
    };
    hooks.playSound = [this](const QString& path) { m_sound->Preview(path); };
    hooks.engineFor = optionTools.engineFor;
    hooks.testBrowser = optionTools.testBrowser;
    hooks.browserProfile = optionTools.browserProfile;
    hooks.mailTransport = optionTools.mail;
    hooks.launch = DesktopLaunchHooks();
    hooks.rebuildTaskGrid = [this] { m_form->RebuildTaskGrid(); };
    hooks.pauseReminder = [this] { m_form->Timers().SuspendReminder(); };
    hooks.resumeReminder = [this] { m_form->Timers().ResumeReminder(); };
    return hooks;
}

void ProgramWindow::OpenOptions(bool firstRun) {
    FormOption dialog(m_ctx, OptionHooks(), FormOption::Mode::Settings, m_form.get());
    PlaceOverParent(&dialog, m_form.get());
    // The preparation has to come before exec(), which does not return until the dialog is closed.
    if (firstRun) dialog.PrepareFirstRun();
    dialog.exec();
}

void ProgramWindow::OpenTaskDialog(int taskIndex) {
    // Several routes lead here, such as the menus, the preview pane and a double-click; this check
    // keeps a second task dialog from opening over the first.
    if (TaskDialogIsOpen()) return;
    // The qv:: prefix selects the free function. Without it the name would find this member
    // function, which hides it.
    qv::OpenTaskDialog(m_ctx, OptionHooks(), taskIndex, m_form.get(), [this](TaskPage& page) {
        // "内蔵ブラウザで…": the item in the main window's web pane.
        page.Hooks().showInWebPane = [this](const QString& address) {
            if (m_browser) m_browser->ShowPage(address);
        };
    });
}

ProgramWindow::~ProgramWindow() {
    // The order matters: first the context loses its hook into this window, then the web pane goes
    // while form and browser still exist. The form's splash pointer is cleared last, because
    // m_splash is destroyed before m_form and the form would otherwise hold a dangling pointer.
    m_ctx.showFirstRegistrationHint = nullptr;
    DetachWebPane();
    m_form->SetSplashWindow(nullptr);
}

void ProgramWindow::OpenSplash() {
    m_splash = std::make_unique<FormLogo>();
    // Cancelling only sets a flag in the context; the splash stays open until CloseSplash.
    m_splash->SetCancelHandler([this] { m_ctx.refreshCancelled = true; });
    m_form->SetSplashWindow(m_splash.get());
    m_splash->CentreOnScreen();
    m_splash->show();
    ClearSplashPane(m_ctx);
    AppendSplashLine(m_ctx, SplashWelcomeText());
    AppendSplashLine(m_ctx, kSplashRefreshText);
}

// May be called repeatedly: ShowMainWindow and CloseWindows both call it, and without a splash it
// does nothing. The form forgets the pointer before the window is destroyed.
void ProgramWindow::CloseSplash() {
    if (!m_splash) return;
    m_form->SetSplashWindow(nullptr);
    m_splash->close();
    m_splash.reset();
}

void ProgramWindow::AttachWebPane(BrowserSession& browser) {
    m_browser = &browser;
    // The pane's completed pages are previewed (items are read, but not shown, while touring).
    m_webPreview = std::make_unique<WebPanePreview>(browser, m_ctx, *m_form);
    m_webPreview->SetTourRunning([this] { return m_tour && m_tour->IsRunning(); });
    // New windows, the history buttons and the web buttons.
    m_webCommands = std::make_unique<WebPaneCommands>(browser, *m_form, m_ctx.siteHosts);
    m_webCommands->SetBusyLamp([this](bool on) { m_ctx.console.SetBusyLamp(on); });
}

// The two helpers were built on the browser and the form, so they go before the pane is taken out.
// Clearing m_browser last turns later page requests into no-ops and makes a second call harmless.
void ProgramWindow::DetachWebPane() {
    if (!m_browser) return;
    m_webCommands.reset();
    m_webPreview.reset();
    m_form->SetWebPane(nullptr);
    m_browser = nullptr;
}

// The tour is not owned and must outlive the connections. Call this once: a second call would add
// the connections again and each button press would then act twice.
void ProgramWindow::ConnectTour(Tour& tour) {
    m_tour = &tour;
    connect(m_form.get(), &FormMain::TourStartRequested, this, [this] { m_tour->StartTour(false); });
    connect(m_form.get(), &FormMain::TourStopRequested, this, [this] { m_tour->StopTour(); });
}

void ProgramWindow::ShowHandedOverText(const QString& text) {
    // The text is taken at once; nothing of it stays behind for a later reaction.
    const QString handed = text;
    // An open task dialog or a running tour uses the program at this moment, so the text is
    // dropped rather than kept for later.
    if (taskDialogOpen && taskDialogOpen()) return;
    if (m_tour && m_tour->IsRunning()) return;
    const QString address = HandOverAddress(m_ctx, handed);
    if (address.isEmpty() || !m_browser) return;
    m_browser->ShowPage(address);
}

void ProgramWindow::ShowSiteTopPage() {
    // Read from the site table at each call, so a change of the current site counts at once. An
    // empty address leaves the pane as it is.
    const QString top = m_ctx.siteTable.Row(m_ctx.currentSite.SiteId).TopUrl;
    if (m_browser && !top.isEmpty()) m_browser->ShowPage(top);
}

void ProgramWindow::ShowMainWindow() {
    CloseSplash();
    m_form->show();
    m_form->raise();
    m_form->activateWindow();
    // The window's timers: remaining times, status line, tray lamp, reminder.
    m_form->Timers().Attach(&m_ctx.console, m_tour, m_sound.get());
    m_form->Timers().Start();
    m_form->SetLargeIcons(m_ctx.settings.largeIcon == 1);
}

void ProgramWindow::RestoreAndRemoveTray() {
    // A window hidden in the tray or in state 1 is restored first; deleting the icon before that
    // would take away the user's way back to it.
    if (m_form->isHidden() || m_form->WindowState() == 1) RestoreFromTray(m_form.get());
    m_tray->DeleteIcon();
    m_tray->StopAnimation();
}

void ProgramWindow::CloseWindows() {
    // The splash may still be open when the program closes before ShowMainWindow was reached.
    CloseSplash();
    m_form->CloseFinally();
}

} // namespace qv
