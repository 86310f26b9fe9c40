#pragma once
// The options dialog: the task registration page (frame 1, supplied by its own widget) and the
// three settings tabs "アカウント設定", "環境設定" and "高度な設定" (frames 2 to 4). It edits
// the working settings of the context and saves the whole settings file on Apply.
// This class is the dialog's frame (window, tab strips, buttons, the OK / Cancel / Apply flow,
// the test pane, the help sidebars); each tab is a page of its own (OptionPageAccount,
// OptionPageEnvironment, OptionPageAdvanced) and the fields' settings are one table
// (OptionBindings).
#include "store/Settings.h"
#include "system/SystemIntegration.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTabBar;

namespace qv {

struct AppContext;
class BidEngine;
class BrowserProfile;
class BrowserSession;
class MailTransport;
class OptionPageAccount;
class OptionPageAdvanced;
class OptionPageEnvironment;
class SettingsBinder;
class TaskPage;

// What the dialog needs from the rest of the program; every member may be empty.
struct FormOptionHooks {
    // Restarts the program (after Apply saved everything).
    std::function<void()> restart;
    // The account window of site row 0 (Yahoo!) or 1 (Rakuten), modal.
    std::function<void(int siteRow)> openAccountManager;
    // The login tests: the engine of a site ("YAHOO", "RAKUTEN"), which logs in on its test
    // browser; that session's view is the dialog's test pane (watched with Shift held).
    // Without an engine the test does nothing.
    std::function<BidEngine*(const QString& site)> engineFor;
    BrowserSession* testBrowser = nullptr;
    // The profile on which the registration-status browser opens a session of its own;
    // without it that button is disabled.
    BrowserProfile* browserProfile = nullptr;
    // The play buttons (stop what plays, play the file from the beginning).
    std::function<void(const QString& path)> playSound;
    // The test mail's transport; without it the test-mail button is disabled.
    MailTransport* mailTransport = nullptr;
    // Addresses and programs (help links, the launch test); default: the desktop's.
    LaunchHooks launch;
    // After Apply: the grid shows the chosen columns and colours.
    std::function<void()> rebuildTaskGrid;
    // The reminder is paused while the dialog is open.
    std::function<void()> pauseReminder;
    std::function<void()> resumeReminder;
    // Asks for a colour (tests answer without a modal loop); nullopt when cancelled.
    std::function<std::optional<QColor>(const QColor& initial)> pickColour;
    // Asks for a file (sounds, browser); empty when cancelled.
    std::function<QString(const QString& filter, const QString& start)> pickFile;
};

// The eight colours of the sample grid of the "標準" and "鮮明" buttons.
TaskGridColours StandardGridColours();
TaskGridColours VividGridColours();
// The stored proxy value of the three fields: trimmed address ":" trimmed port, "*" in front
// when the proxy is not used.
QString ComposeProxy(bool use, const QString& address, const QString& port);
// Line breaks and tabs removed: a single-line value can never start a new key or record.
QString SingleLineText(const QString& text);
// The file choosers' filters as the program keeps them ("description|patterns", further pairs
// after another "|", patterns separated by ";") in Qt's form ("description (p1 p2);;...").
// Where programs carry no ".exe", the pattern "*.exe" lists every file.
QString QtFileFilter(const QString& filter);
extern const QString kSoundChooserFilter;
extern const QString kBrowserChooserFilter;

// Added to a failed login test while the proxy fields differ from the proxy in use.
inline const QString kProxyNotInUseYet = QStringLiteral(
    "入力したプロキシ サーバーの設定は、まだ使われていません。OK で保存し、Quorvin "
    "を再起動した後に有効になります。");

class FormOption : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Settings, Registration };
    FormOption(AppContext& ctx, FormOptionHooks hooks, Mode mode, QWidget* parent = nullptr);
    ~FormOption() override;

    // Frame 1: the task registration page (registration mode).
    void SetTaskPage(QWidget* page);
    // Frame 1 with the task page joined to the settings tabs: the page's caption becomes the
    // dialog's, its end closes the dialog, "登録" and "削除" apply the tabs (after the task is
    // saved), "アラーム設定" and "メール設定" show their fields, the item's site is chosen on
    // the login tabs, and the mail check reads the mail fields as they stand.
    void ConnectTaskPage(TaskPage* page);
    // The window's size: 430 x 508, or larger where a page (the task page included) needs
    // more, so that no page is cut or scrolled.
    void FitToPages();
    // The size FitToPages gave the dialog (a watched login test grows it beyond that).
    QSize FittedSize() const { return m_fitSize; }
    // The visible tab strip's tab `index` (0 = its first tab).
    void SelectTab(int index);
    int CurrentFrame() const { return m_currentFrame; }
    Mode DialogMode() const { return m_mode; }

    // Takes every field into the working settings, saves, asks the restart questions.
    void ApplyOptions();
    // Enables the Apply buttons when a field differs from the working settings.
    void UpdateApplyButtons();
    bool AnyFieldChanged() const;

    // The task dialog's "アラーム設定" and "メール設定".
    void FocusSoundField();
    void FocusSmtpField();

    // First run: the welcome box, the manual page, the Cancel buttons disabled, the settings
    // file written at once.
    void PrepareFirstRun();
    // The mail fields of "環境設定" as they stand: server, recipient and sender all filled.
    bool MailFieldsComplete() const;

    // The help link of a sidebar spot or question mark, as an address (empty when unknown).
    QString HelpAddress(const QString& page) const;
    // Opens an address in the external browser; a failure shows its warning.
    void OpenExternal(const QString& address, const QString& browser);
    void OpenHelp(const QString& page);

    // The colours the sample grid holds.
    TaskGridColours GridColours() const;
    void SetGridColours(const TaskGridColours& colours);
    // Double-click of a sample cell (row 0/1, column 1 to 4).
    void EditGridColour(int row, int column);

    // The test pane grown into view (Shift held at a login test) and back.
    void ShowTestPane();
    void ShrinkWindow();
    bool TestPaneShown() const;
    // The last folders a sound and a browser program were chosen in (this run).
    static QString& LastSoundFolder();
    static QString& LastBrowserFolder();

    static constexpr int kWidth = 430;
    static constexpr int kHeight = 508;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The tabs reach the dialog's context, hooks, notice and sidebar spots.
    friend class OptionPage;

    void BuildWindow();
    void BuildTabStrips();
    // Settings frame n (2 to 4): the page beside its sidebar, the row of OK, Cancel, Apply.
    void BuildSettingsFrame(int n, QWidget* page);
    QWidget* WithSidebar(QWidget* page, int frame);
    void LayOutFrames();
    void LoadFields();
    void ShowFrame(int frame);
    void UpdateEnableRules();
    void ConnectChangeTracking();
    // The restart questions, in order, each also after an earlier Yes; true when one was Yes.
    bool AskRestarts(bool proxyChanged, bool multiplexChanged, bool engineChanged);
    int SidebarSpotAt(int frame, int y) const;

    AppContext& m_ctx;
    FormOptionHooks m_hooks;
    Mode m_mode;
    int m_currentFrame = 0;
    bool m_loading = false;

    QTabBar* m_tabs[2] = {};
    QWidget* m_frames[5] = {}; // 1 ... 4; frame 1 holds the task page
    TaskPage* m_taskPage = nullptr; // owned by frame 1
    // The three settings tabs, and their fields as the binding table lists them.
    OptionPageAccount* m_account = nullptr;
    OptionPageEnvironment* m_environment = nullptr;
    OptionPageAdvanced* m_advanced = nullptr;
    std::unique_ptr<SettingsBinder> m_binder;
    // The button rows of frames 2 to 4.
    QPushButton* m_ok[5] = {};
    QPushButton* m_cancel[5] = {};
    QPushButton* m_apply[5] = {};

    QLabel* m_notice = nullptr;
    QPointer<QWidget> m_testPane; // the test browser's view while the dialog holds it
    QPushButton* m_shrink = nullptr;
    QSize m_fitSize; // the size FitToPages gave the dialog, kept under the test pane

    // Sidebar spots: frame, the group beside it, manual page.
    struct Spot {
        int frame;
        QWidget* group;
        QString page;
    };
    std::vector<Spot> m_spots;
    QWidget* m_sidebars[5] = {};
};

// The combined dialog in registration mode: the task page as its first tab, opened for a new
// task from the previewed item (taskIndex < 0) or for a change of task `taskIndex`, modal,
// centred over `parent` and wholly on the screen. `prepare` may fill the page's hooks before
// the page opens. True when a task was registered or deleted.
bool OpenTaskDialog(AppContext& ctx, FormOptionHooks hooks, int taskIndex, QWidget* parent,
                    const std::function<void(TaskPage&)>& prepare = {});
// Centres a window over `parent` (the screen when none) and keeps it wholly on the screens.
void PlaceOverParent(QWidget* window, QWidget* parent);

} // namespace qv
