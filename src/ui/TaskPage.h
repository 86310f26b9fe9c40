#pragma once
// The task page: the tab "タスク登録" of the task dialog. The task dialog is the combined
// options dialog (ui/FormOption.h, OpenTaskDialog) opened with this page as its first tab, to
// register a new task or to change one. The page is the frame around the item pane
// (ui/TaskItemPane.h) and the bid-settings form (ui/BidSettingsForm.h) with the buttons that
// register, change or delete a task; it decides with the rules of tour/TaskDialogRules.h.
// It works on item slot 1 of the context (a copy of the previewed item for a new task, a
// fresh read of the task's item for a change).
//
// The combined options dialog (ui/FormOption.h, OpenTaskDialog) shows the page as its first
// tab. What lies outside the page (the settings tabs, the tour timer, the web pane, the
// external browser, the input box) is reached through the hooks of TaskPageHooks, which the
// dialog or a test fills.
#include "app/Registration.h"
#include "tour/TaskDialogRules.h"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>

class QPushButton;
class QTimer;
class QToolButton;

namespace qv {

struct AppContext;
class BidSettingsForm;
class TaskItemPane;

// The tab of the combined options dialog that shows the page: key, caption and tooltip.
inline const QString kTaskTabKey = QStringLiteral("TASK_ADD");
inline const QString kTaskTabCaption = QStringLiteral("タスク登録");
inline const QString kTaskTabToolTip = QStringLiteral("監視する商品を登録します。");

// What the page needs from outside. Every hook may stay empty: the page then does without.
struct TaskPageHooks {
    // Opens an http(s) address in the external browser; a failure message is shown by it.
    // Empty: OpenInExternalBrowser with the BROWSER setting and the desktop's launcher.
    std::function<void(const QString& address)> openExternal;
    // Shows an address in the main window's web pane ("内蔵ブラウザで…").
    std::function<void(const QString& address)> showInWebPane;
    // Puts text on the system clipboard. Empty: QGuiApplication's clipboard.
    std::function<void(const QString& text)> copyToClipboard;
    // The item picture of an address (null when it cannot be loaded). Empty: downloaded
    // through the context's fetcher.
    std::function<QPixmap(const QString& address)> loadImage;
    // The input box of MARKET (title, prompt, prefilled text); nullopt when cancelled.
    // Empty: a QInputDialog beside the page.
    std::function<std::optional<QString>(const QString& title, const QString& prompt,
                                         const QString& text)>
        inputBox;
    // The settings tabs: is the mail set up (server, recipient, sender)? Empty: the context's
    // settings are asked.
    std::function<bool()> mailSettingsComplete;
    // "アラーム設定" / "メール設定": select the tab "環境設定" with the focus in the
    // notification sound field ("SOUND") or the SMTP server field ("SMTP").
    std::function<void(const QString& field)> showSettingsField;
    // The item's site is selected on the login-settings tabs (site row 0 or 1).
    std::function<void(int siteRow)> selectLoginSite;
    // Stops the tour's timer before the list changes.
    std::function<void()> stopTourTimer;
    // Saves the task list after a registration or deletion. Empty: SaveTaskList of the context.
    std::function<void()> saveTaskList;
    // Applies the settings tabs; called after the task was saved, so that a restart it asks
    // for can never lose the task.
    std::function<void()> applySettings;
};

class TaskPage : public QWidget {
    Q_OBJECT
public:
    enum class Mode { None, Register, Change };

    explicit TaskPage(AppContext& ctx, QWidget* parent = nullptr);
    ~TaskPage() override;

    TaskPageHooks& Hooks() { return m_hooks; }

    // Copies the previewed item (slot 0) into slot 1 and fills the page. False (after the
    // information box) for an item without key or an ended auction.
    bool OpenForRegistration();
    // Re-reads the task's item into slot 1 and fills the page. False when the item cannot be
    // read or has ended (after the question whether to delete the task).
    bool OpenForChange(int taskIndex);

    Mode CurrentMode() const { return m_mode; }
    // The dialog's caption for the mode ("  商品をタスクに登録" or "  タスク情報の変更").
    QString Caption() const;
    // The fields as the core registers them.
    TaskDialogFields Fields() const;
    // The bid price the field holds (0 when not numeric).
    Currency BidPrice() const;
    Currency MinimumPrice() const;

    // The buttons' work (the buttons call them). Register and Delete emit Finished when done.
    bool Register();
    void Delete();
    // The presets and the unit buttons.
    void ApplyPreset(qint64 seconds);
    void UnitUp();
    void UnitDown();
    void ResetPrice();
    void SearchMarketPrice();
    void ShowIncrementTable();
    void SaveSiteDefaults();
    void DiscardSiteDefaults();
    // The remaining time label again (every second while shown).
    void RefreshRemainingTime();
    // The account list again (after the account window): the entry chosen before stays
    // chosen while it is still there, otherwise "既定のアカウント".
    void RebuildAccounts();

    // Every control by its object name (tests, the options dialog): the item pane's
    // (ui/TaskItemPane.h), the bid-settings form's (ui/BidSettingsForm.h) and the buttons
    // "Hold", "ShowInBrowser", "RegisterButton", "DeleteButton", "CancelButton".

Q_SIGNALS:
    // The page is done: accepted after a registration or deletion, rejected by cancel or by
    // the web-pane button.
    void Finished(bool accepted);
    // The caption changed with the mode.
    void CaptionChanged(const QString& caption);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void BuildButtons();
    void ConnectItemPane();
    // Fills the item pane and the form for the mode; the caption and the delete button follow.
    void Fill(Mode mode, const BidSettingsValues& values, Currency minimum);
    QPixmap ItemPicture() const;
    QStringList SiteAccounts() const;
    QString SiteName() const;
    void OpenExternal(const QString& address);
    void ShowMessage(const QString& text, NoticeKind kind);
    bool AskYesNo(const QString& text, bool defaultNo);
    void OpenSubpage(const QString& kind);
    void CopyTitleAndKey();
    int SiteRow() const;
    const ItemInfo& Item() const;
    void SetMode(Mode mode);
    void SaveList();

    AppContext& m_ctx;
    TaskPageHooks m_hooks;
    Mode m_mode = Mode::None;
    TaskItemPane* m_itemPane = nullptr;
    BidSettingsForm* m_form = nullptr;
    QTimer* m_clockTimer = nullptr;

    // Buttons.
    QToolButton* m_hold = nullptr;
    QPushButton* m_showInBrowser = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_cancel = nullptr;
};

// Opens the combined dialog (OpenTaskDialog of ui/FormOption.h, without the program's hooks)
// over `parent` for a new task from the previewed item, or for a change of task `taskIndex`.
// True when a task was registered or deleted. `prepare` may fill the page's hooks before it
// opens.
bool OpenTaskDialogForRegistration(AppContext& ctx, QWidget* parent,
                                   const std::function<void(TaskPage&)>& prepare = {});
bool OpenTaskDialogForChange(AppContext& ctx, int taskIndex, QWidget* parent,
                             const std::function<void(TaskPage&)>& prepare = {});
// Whether the combined dialog is open in registration mode now (a text handed over meanwhile
// is not shown).
bool TaskDialogIsOpen();

} // namespace qv
