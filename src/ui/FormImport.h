#pragma once
// The import window: turns auctions found elsewhere into tasks in bulk (the Yahoo! watch list,
// a saved search, a seller's items, the Rakuten watch list, the main browser's page, a dropped
// address or text file, a pasted address, a task-list CSV file), exports the task list as CSV
// and keeps the saved searches in step with Yahoo! ("同期").
//
// The sources themselves are the core's (io/ImportSources.h, io/TaskImport.h); the window is
// their ImportWindow (console, progress bar, busy flag, options, whether it is still open).
// It owns a private browser session (the web pane `WebImport`) on the program's one profile,
// so that importing never disturbs the main browser.
//
// Closing while an import runs asks first; after Yes the window only hides and marks itself
// closed, the running loop stops at its next step, and the window finishes its close when
// the action has returned. Opened with Run (modal), the window therefore outlives every loop
// that uses it.
#include "system/SystemIntegration.h"
#include "io/ImportSources.h"
#include "io/TaskImport.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMimeData;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace qv {

struct AppContext;
class BrowserSession;
class BrowserSessions;

// What the window needs from the rest of the program; every member may be empty.
struct FormImportHooks {
    // The main browser's current address (the button of index 4).
    std::function<QString()> mainBrowserUrl;
    // The saved searches were replaced: the main window's search menu again.
    std::function<void()> savedSearchesChanged;
    // Help pages in the external browser; default: the desktop's.
    LaunchHooks launch;
};

// The drop area: accepts dropped text and files while enabled.
class ImportDropArea final : public QLabel {
    Q_OBJECT
public:
    explicit ImportDropArea(QWidget* parent = nullptr);

    // What a drop carries: local files are files, web addresses and plain text are text.
    struct Drop {
        QStringList files;
        QString text;
        bool IsEmpty() const { return files.isEmpty() && text.isEmpty(); }
    };
    static Drop Classify(const QMimeData& mime);

Q_SIGNALS:
    void TextDropped(const QString& text);
    void FilesDropped(const QStringList& files);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

class FormImport final : public QDialog, public ImportWindow {
    Q_OBJECT
public:
    // sessions: where the web pane's session comes from (null: no web pane; the sources that
    // read pages then find no page). over: the main window, which the window is centred over
    // (application-modal, but not its child: see the constructor).
    FormImport(AppContext& ctx, BrowserSessions* sessions, FormImportHooks hooks,
               QWidget* over = nullptr);
    ~FormImport() override;

    // Opens the window modally over `over` and returns when it has been closed and every
    // action it ran has returned.
    static void Run(AppContext& ctx, BrowserSessions* sessions, FormImportHooks hooks,
                    QWidget* over);

    // The spinner's range for "LIMIT".
    static constexpr int kLimitMinimum = 1;
    static constexpr int kLimitMaximum = 9999;
    // Shift on an import button grows the window by this much (never beyond the screen).
    static constexpr int kGrowPixels = 1200;
    static const QString kWelcome;

    // --- ImportWindow
    void WriteImportConsole(const QString& line) override;
    void SetImportProgress(int value, int maximum) override;
    void SetImportBusy(bool busy) override { m_busy = busy; }
    bool IsImportWindowClosed() const override { return m_closed; }
    ImportOptions CurrentImportOptions() const override;

    // The actions (also reached through the buttons, drops and keys).
    void RunImport(int index);
    void ExportCsv();
    void SyncSavedSearchList();
    void ImportDropped(const ImportDropArea::Drop& drop);
    // Ctrl+V: imports the clipboard's address unless the focus is in a list, a box, the
    // console or the web pane (false then, and the key goes on to that control).
    bool PasteFromClipboard();
    // Shift on an import button: the window grows so that the web pane shows; Shrink (the
    // button "ウィンドウを戻す") restores the height.
    void GrowForWatching();
    void Shrink();

    // State (tests, the program).
    QString ConsoleText() const { return m_consoleText; }
    bool IsRunning() const { return m_running; }
    bool IsBusy() const { return m_busy; }
    bool IsGrown() const { return m_grown; }
    BrowserSession* WebSession() const { return m_session.get(); }
    // The help address of question mark 0 to 3, or of the side bar (-1).
    QString HelpAddress(int mark) const;
    void OpenHelp(int mark);
    // The controls an import disables (import buttons, export, synchronise, drop area, check
    // boxes, adjustment list and label, both lists, limit label, box and spinner).
    QList<QWidget*> RunControls() const;

Q_SIGNALS:
    // An action (button, drop, paste, synchronisation, export) has returned.
    void ActionFinished();

public Q_SLOTS:
    // The close of the window, its close button, Esc and "キャンセル"/"閉じる": options and
    // seller IDs written; while an import runs, asks first.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildWindow();
    QWidget* BuildSourceGroup();
    QWidget* BuildOptionGroup();
    void LoadOptions();
    void SaveOptionsAndHistory();
    void FillSavedSearches();
    void FillSellerIds();
    void PushTypedSellerId();
    void OnLimitTextChanged(const QString& text);
    void SetLimitValue(int value);
    void SetControlsEnabled(bool enabled);
    void ClearConsole();
    void ShowConsoleText();
    void ShowClose();
    void CentreOverParent();
    bool PasteTargetExcluded(QWidget* focus) const;
    ScriptedBrowser& Browser();
    // Runs an action with the window's controls disabled; false when one already runs.
    bool BeginAction();
    // Ends it; true when the window was closed meanwhile (its close is then finished here).
    bool EndAction();
    void Information(const QString& text);
    void Warning(const QString& text);

    AppContext& m_ctx;
    BrowserSessions* m_sessions;
    FormImportHooks m_hooks;
    QPointer<QWidget> m_owner; // the main window it is centred over
    std::unique_ptr<BrowserSession> m_session;
    SellerIdHistory m_sellerIds;
    QString m_consoleText;
    bool m_busy = false;    // the core's busy flag
    bool m_running = false; // an action of this window runs
    bool m_closed = false;
    bool m_grown = false;
    int m_normalHeight = 0;
    int m_limitValue = 100;
    bool m_filteringLimit = false;

    QPushButton* m_import[6] = {};
    QPushButton* m_export = nullptr;
    QPushButton* m_mirror = nullptr;
    QPushButton* m_shrink = nullptr;
    QPushButton* m_cancel = nullptr;
    QCheckBox* m_useDefault = nullptr;
    QCheckBox* m_confirmByPage = nullptr;
    QCheckBox* m_exportExtend = nullptr;
    QLabel* m_bidPriceLabel = nullptr;
    QComboBox* m_bidPrice = nullptr;
    QComboBox* m_myShortCut = nullptr;
    QComboBox* m_yahooId = nullptr;
    QLabel* m_limitLabel = nullptr;
    QLineEdit* m_limit = nullptr;
    QToolButton* m_limitUp = nullptr;
    QToolButton* m_limitDown = nullptr;
    QWidget* m_limitSpinner = nullptr;
    QProgressBar* m_progress = nullptr;
    QPlainTextEdit* m_console = nullptr;
    ImportDropArea* m_drop = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_webHolder = nullptr;
};

} // namespace qv
