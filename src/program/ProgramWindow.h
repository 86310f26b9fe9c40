#pragma once
// The program with its windows: the splash window, the main window over the program's context,
// the tray icon and the sound player, and the main browser session's view as the web pane.
// Program (Program.h) runs the load and close sequences and calls these steps in their order;
// without a display (or with "/headless") the program runs without this object.
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace qv {

struct AppContext;
class BidEngine;
class BrowserProfile;
class BrowserSession;
class BrowserSessions;
class MailTransport;
class CTray;
class FormLogo;
class FormMain;
struct FormOptionHooks;
class SoundPlayer;
class TaskMenus;
class ToolbarCommands;
class Tour;
class WebPaneCommands;
class WebPanePreview;

class ProgramWindow final : public QObject {
    Q_OBJECT
public:
    explicit ProgramWindow(AppContext& ctx);
    ~ProgramWindow() override;

    FormMain& Form() { return *m_form; }
    FormLogo* Splash() { return m_splash.get(); }
    CTray& Tray() { return *m_tray; }
    SoundPlayer& Sound() { return *m_sound; }
    // The grid's menus, keys, mouse and drops, and the toolbar's commands; the engines, the
    // task dialog, the options and import windows are connected through their hooks.
    TaskMenus& Menus() { return *m_menus; }
    ToolbarCommands& Toolbar() { return *m_toolbar; }

    // The splash window, centred on the screen, with the welcome texts; its button or a click
    // cancels the start-up refresh.
    void OpenSplash();
    void CloseSplash();
    // The main browser session's view becomes the web pane; its loads light the busy lamp.
    // "環境設定": the options dialog, modal over the main window; in first-run mode with the
    // welcome box, the manual page, its Cancel buttons disabled and the settings saved at once.
    void OpenOptions(bool firstRun = false);
    // The task dialog (the options dialog with the task page as its first tab): a new task
    // from the previewed item (taskIndex < 0) or the change of task `taskIndex`. Nothing
    // happens while it is open already.
    void OpenTaskDialog(int taskIndex);
    // "インポート": the import window, modal over the main window, with its own browser
    // session from the program's sessions (SetBrowserSessions).
    void OpenImport();
    void SetBrowserSessions(BrowserSessions* sessions) { m_sessions = sessions; }
    // What the options dialog's tools use of the program (set once it has them): the engines
    // of the login tests, their test browser session, the profile of the registration-status
    // browser and the mail transport of the test mail.
    struct OptionTools {
        std::function<BidEngine*(const QString& site)> engineFor;
        BrowserSession* testBrowser = nullptr;
        BrowserProfile* browserProfile = nullptr;
        MailTransport* mail = nullptr;
    };
    OptionTools optionTools;
    void AttachWebPane(BrowserSession& browser);
    // Gives the view back to its session (before the session or the window goes).
    void DetachWebPane();
    // The timer button starts and stops the tour.
    void ConnectTour(Tour& tour);
    // A text handed over by another start (and "/url" at start): unless the task dialog is
    // open, the tour runs or the text holds no auction, the web pane shows the item.
    void ShowHandedOverText(const QString& text);
    // Answers whether the task dialog is open (TaskDialogIsOpen, ui/TaskPage.h).
    std::function<bool()> taskDialogOpen;
    // The web pane shows the current site's top page.
    void ShowSiteTopPage();
    // Load step 12 (and 13): the window shown with its web pane, the splash closed, the
    // one-second display refresh started, the large toolbar pictures when LARGE ICON is 1.
    void ShowMainWindow();
    // Close step 1: the window back from the tray, the tray icon removed.
    void RestoreAndRemoveTray();
    // Close step 6: every window closed.
    void CloseWindows();

Q_SIGNALS:
    // The user asked to close the main window (a disabled window refuses before this).
    void CloseRequested();

private:
    // What the options dialog reaches of the program (both modes).
    FormOptionHooks OptionHooks();

    AppContext& m_ctx;
    std::unique_ptr<CTray> m_tray;
    std::unique_ptr<SoundPlayer> m_sound;
    std::unique_ptr<FormMain> m_form;
    std::unique_ptr<FormLogo> m_splash;
    BrowserSession* m_browser = nullptr;
    BrowserSessions* m_sessions = nullptr;
    std::unique_ptr<WebPanePreview> m_webPreview;
    std::unique_ptr<WebPaneCommands> m_webCommands;
    Tour* m_tour = nullptr;
    TaskMenus* m_menus = nullptr;        // owned by the window
    ToolbarCommands* m_toolbar = nullptr; // owned by the window
};

} // namespace qv
