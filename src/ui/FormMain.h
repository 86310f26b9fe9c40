#pragma once
// The program's main window: toolbar, task grid, console pane under the grid, status bar.
// It is the screen side of the core (WindowHost) and of the tour (TourWindow).
//
// Layout: the item preview column (167 px, ItemPreviewPane) at the left, the grid to its
// right; under both, in a splitter, the web pane or the console pane (never both). During a tour the compact
// layout hides the preview and the web pane, so the grid runs over the whole width and, unless
// the console is shown, down to the status bar.
//
// The toolbar's buttons are QActions found by their captions (Action). The timer button asks
// for the tour to start or stop through signals; the tour then sets the button through
// SetTimerButton.
#include "app/MainWindowCommands.h"
#include "ports/WindowHost.h"
#include "sites/ItemInfo.h"
#include "tour/TourWindow.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QStackedWidget;

namespace qv {

class Clock;
class CTray;
class FormLogo;
class GridTask;
class ItemPreviewPane;
class MainTimers;
class SearchBox;
class TaskList;
struct Settings;

// The picture of a toolbar button by its picture key ("TIMER", "SHUTDOWN_ON",
// "TIMER_ACTIVE_3", ...): the drawn pictures in both sizes; null for an unknown key.
QIcon ToolbarPicture(const QString& pictureKey);
// The status bar's lamp picture list: 1 busy off, 2 busy on, 3 no mark, 4 to 7 the marks
// "ｉ", "！", "？", "×"; 0 or any other number: no picture.
QIcon StatusLampPicture(int picture);

class FormMainPorts;

class FormMain : public QMainWindow, public TourWindow {
    Q_OBJECT
public:
    // Pixels per twip at 96 dpi: the settings file stores the geometry in twips.
    static constexpr int kTwipsPerPixel = 15;
    static constexpr int kPreviewWidth = 167;
    // The splitter rail starts this far below the top of the preview (and of the grid); the
    // setting SPLIT is the split line's offset from there.
    static constexpr int kRailTop = 152;
    static constexpr int kPaneMinimumHeight = 40;
    // The console pane, whenever it is shown, keeps at least this many lines in view (also in
    // the tour's compact window).
    static constexpr int kConsoleMinimumLines = 5;

    // The toolbar's picture sizes (LARGE ICON 0 and 1).
    static constexpr int kSmallIconSize = 16;
    static constexpr int kLargeIconSize = 32;

    // Toolbar captions (also the keys of the actions).
    static const QStringList& ToolbarCaptions();
    // The buttons a running tour disables.
    static const QStringList& TourButtonCaptions();

    // tray may be null (no tray: hiding the window minimises it).
    FormMain(TaskList& tasks, Settings& settings, const Clock& clock, CTray* tray = nullptr,
             QWidget* parent = nullptr);
    ~FormMain() override;

    GridTask& Grid() { return *m_grid; }
    // The window's timers (remaining times, reminder, status line, tray, web focus, the
    // first-registration hint); src/ui/MainTimers.h.
    MainTimers& Timers() { return *m_timers; }
    // LARGE ICON: the toolbar shows the large pictures (true) or the small ones; every
    // button's picture is assigned again by its picture key.
    void SetLargeIcons(bool large);
    bool LargeIcons() const { return m_largeIcons; }
    // The splitter rail: its height (from kRailTop below the grid's top down to the status
    // bar) and the split line's offset below the grid's top as laid out now.
    int RailHeight() const;
    int SplitLine() const;
    QAction* Action(const QString& caption) const;
    // The picture key a toolbar button shows now.
    QString ActionPicture(const QString& caption) const;
    // The console pane and the status bar panels (tests, the later commands).
    QPlainTextEdit* ConsolePane() const { return m_console; }
    QString StatusText() const;
    // The month's won total against BUDGET (tour/BidGate.h), kept current with the grid.
    QString BudgetText() const;
    void UpdateBudgetPanel();
    int StatusMarkPicture() const { return m_markPicture; }
    QString BusyText() const;
    int BusyPicture() const { return m_busyPicture; }
    bool IsCompactLayout() const { return m_compact; }
    bool IsPreviewShown() const;
    bool IsWebPaneShown() const;
    bool IsSearchBoxEnabled() const;
    // The console pane's height for kConsoleMinimumLines lines of its font, frame included.
    int ConsoleMinimumHeight() const;
    // The one-time notice shown when the window is put away without a tray (null before).
    QWidget* NoTrayNotice() const { return m_noTrayNotice; }
    static const QString& NoTrayNoticeText();
    int AnimationCounter() const { return m_animationCounter; }
    // The web pane's history decides "ＷＥＢ：戻る" and "ＷＥＢ：進む" while "ＷＥＢ：更新" is
    // enabled (outside a tour); a tour's end enables them by the last history reported.
    void SetWebHistory(bool canGoBack, bool canGoForward);
    // The site button shows the current site: its picture key is the site's id ("YAHOO",
    // "RAKUTEN"), its tooltip the site's name.
    void SetSiteButton(const QString& siteId, const QString& siteName);
    // The reminder panel: "mm:ss", or "--:--" while the reminder is stopped.
    void SetReminderPanel(const QString& text);
    QString ReminderText() const;
    // Before the web pane shows a page the user asked for: a window less than 320 px high
    // becomes 640 px high, moved up to stay on the screen (screen-high when it is too small).
    void EnsureMinimumHeight();
    // The caption text (UpdateCaption asks it; composed by the core).
    void SetCaptionSource(std::function<QString()> source) { m_captionSource = std::move(source); }
    // Window shade: only toolbar and status bar remain; again restores the height. Nothing
    // happens while the window is maximised.
    void ToggleWindowShade();
    // The item preview column, and the item slots ShowItemPreview shows (the program's
    // context's; without them every preview is empty).
    ItemPreviewPane& ItemPreview() { return *m_itemPreview; }
    void SetItemSource(const std::array<ItemInfo, kItemSlotCount>* items) { m_items = items; }
    // The web pane under the grid (the main browser session's view); null puts the blank
    // placeholder back. The window does not own the pane.
    void SetWebPane(QWidget* pane);
    QWidget* WebPane() const { return m_webPane; }
    // The web pane made when the placeholder is first on screen: a moment after it shows
    // (once the window's events of that moment have run, so that a pane shown and hidden
    // again at once, as when a tour starts with the window, makes none), the source is asked
    // once and its pane handed in as by SetWebPane. Until then the window holds no browser
    // view and stays a plain window. Null: no pane is made.
    void SetWebPaneSource(std::function<QWidget*()> source);
    // The splash window that SetSplashText writes to (null: none is open).
    void SetSplashWindow(FormLogo* splash);
    // The close sequence's own close: no request, no refusal.
    void CloseFinally();
    // Commands are refused: the window is disabled by a long operation or busy with a short
    // one (SetMainWindowBusy).
    bool IsBusy() const { return !isEnabled() || m_busyDepth > 0; }

    // The search box (ui/SearchBox.h). Its history is the settings' search history; reload it
    // after the settings were read.
    SearchBox* SearchBoxWidget() const { return m_search; }
    void ReloadSearchHistory();
    // The hosts, sites and web service the search uses (built-in sites until set).
    void SetSearchEnvironment(SearchEnvironment env) { m_searchEnv = std::move(env); }
    // Enter in the search box, or the "商品検索" button: the decision of DecideSearch carried
    // out (length warning, console hidden, NavigateRequested, history, layout).
    void RunSearch();
    // The "商品検索" drop-down from the settings' saved searches (again after they change).
    void RebuildSavedSearchMenu();

    // --- What the core's ports reach (FormMainPorts, ui/FormMainPorts.h, passes them on)
    // The ports of this window: what the program's context holds while the window exists.
    WindowHost& Ports();
    MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons);
    QString SaveFileDialog(const QString& filter, const QString& initialFolder,
                           const QString& proposedName);
    QString OpenFileDialog(const QString& filter, const QString& initialFolder);
    std::optional<QString> InputBox(const QString& title, const QString& prompt);
    void RebuildTaskGrid();
    void RenderTaskRow(int index);
    void SelectTaskRow(int index);
    void UpdateCaption();
    bool SetDisplayRefreshRunning(bool running);
    bool IsShiftHeld() const;
    void RefreshFileMenuList() {
        if (m_fileMenuRefresh) m_fileMenuRefresh();
    }
    // What rebuilds the "ファイル" drop-down's list of files (ui/ToolbarCommands.h).
    void SetFileMenuRefresh(std::function<void()> refresh) { m_fileMenuRefresh = std::move(refresh); }
    void SetConsoleText(const QString& text);
    void SetStatusPanel(const QString& text, int markPicture);
    void SetBusyPanel(int picture, const QString& text);
    WindowGeometry Geometry() const;
    void PlaceWindow(const WindowGeometry& g);
    QRect ScreenPixels() const;
    QString Caption() const { return windowTitle(); }
    void OpenWithAssociatedApp(const QString& path);
    void ShowItemPreview(int slot);
    void SetMainWindowEnabled(bool enabled) { setEnabled(enabled); }
    // While busy the window's input is held back where a disabled window would lose it (its
    // toolbar, panes, menus, drops, the close; keys are refused by the task commands), except
    // that the grid's rows can still be selected and scrolled; nothing is redrawn for it.
    void SetMainWindowBusy(bool busy);
    void SetSplashText(const QString& text);

    // --- TourWindow
    void SetTimerButton(bool down, const QString& picture) override;
    void SetShutdownButton(bool enabled, bool down, bool visible) override;
    void SetShutdownButtonPicture(const QString& picture) override;
    bool IsShutdownButtonDown() const override;
    void SetTourButtonsEnabled(bool enabled) override;
    void SetCompactLayout(bool compact) override;
    bool IsConsoleShown() const override { return m_consoleShown; }
    void ShowConsole(bool shown) override;
    void LayOut() override;
    int WindowState() const override;
    int WindowHeight() const override { return height(); }
    void SetWindowState(int state) override;
    void SetWindowHeight(int pixels) override;
    void ApplyWindowGeometry() override;
    bool IsWindowShaded() const override { return m_shadeHeight != 0; }
    void SetWindowShaded(bool shaded) override;
    void MinimiseWindow() override { SetWindowState(1); }
    void HideWindow() override;
    void SetRemainingTimeText(int index, const QString& text) override;
    void SetStatePicture(int index, int state) override;
    void ResetAnimation() override { m_animationCounter = 0; }
    void AdvanceTimerAnimation() override;
    bool StopRequested() const override { return m_stopRequested; }
    void ClearStopRequest() override { m_stopRequested = false; }
    // Esc, wherever the focus is: the tour stops at its next step.
    void RequestTourStop() { m_stopRequested = true; }
    void CloseAndEndSilently() override { Q_EMIT EndSilentlyRequested(); }
    void CloseMainWindowForShutdown() override { Q_EMIT CloseForShutdownRequested(); }

Q_SIGNALS:
    // The timer button was pressed (start) or released (stop) by the user.
    void TourStartRequested();
    void TourStopRequested();
    // The tour's requests to close the window (the program connects them).
    void EndSilentlyRequested();
    void CloseForShutdownRequested();
    // The user asked to close the window (its close button, Alt+F4) while it was enabled.
    void CloseRequested();
    // An operation (a close) was refused because the window is disabled by a long operation
    // or busy with a short one.
    void OperationRefusedWhileBusy();
    // A command wants the web pane to show this (http or https) address.
    void NavigateRequested(const QString& address);
    // A command wants this (http or https) address shown in the system's web browser.
    void ExternalPageRequested(const QString& address);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::unique_ptr<FormMainPorts> m_ports;
    void BuildToolbar();
    void BuildPanes();
    void BuildStatusBar();
    void SetActionPicture(QAction* action, const QString& pictureKey);
    void RememberNormalGeometry();
    int ShadedHeight() const;
    // The window height the compact layout needs for the grid's minimum and a console of
    // kConsoleMinimumLines lines (0 when the console is not shown).
    int CompactHeightWithConsole() const;
    void ShowNoTrayNotice();
    void UpdateShutdownGap();

    TaskList& m_tasks;
    Settings& m_settings;
    const Clock& m_clock;
    CTray* m_tray;
    std::map<QString, QAction*> m_actions;
    std::map<QAction*, QString> m_pictures;
    SearchBox* m_search = nullptr;
    SearchEnvironment m_searchEnv;
    bool m_searching = false;
    QWidget* m_central = nullptr;
    QWidget* m_preview = nullptr;
    ItemPreviewPane* m_itemPreview = nullptr;
    const std::array<ItemInfo, kItemSlotCount>* m_items = nullptr;
    QSplitter* m_splitter = nullptr; // the rail (ui/SplitRail.h)
    GridTask* m_grid = nullptr;
    QLabel* m_noTask = nullptr;
    QStackedWidget* m_lower = nullptr;
    // The placeholder, or the web pane handed in (which belongs to its browser session and may
    // go before the window).
    QPointer<QWidget> m_webPane;
    QWidget* m_webPlaceholder = nullptr;
    std::function<QWidget*()> m_webPaneSource;
    bool m_webPaneQueued = false;
    void QueueWebPane();
    void MakeWebPaneIfShown();
    QPointer<FormLogo> m_splash;
    bool m_closingFinally = false;
    QPlainTextEdit* m_console = nullptr;
    QLabel* m_markLabel = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_budgetLabel = nullptr;
    QLabel* m_busyLamp = nullptr;
    QLabel* m_busyLabel = nullptr;
    QLabel* m_reminderLabel = nullptr;
    int m_markPicture = 0;
    int m_busyPicture = 0;
    bool m_compact = false;
    bool m_consoleShown = false;
    bool m_canGoBack = false, m_canGoForward = false;
    bool m_stopRequested = false;
    int m_animationCounter = 0;
    bool m_largeIcons = false;
    MainTimers* m_timers = nullptr;
    int m_shadeHeight = 0; // pixels; 0 when not shaded
    QRect m_normalGeometry;
    // The user's own geometry when the compact layout began; restored when it ends.
    QRect m_geometryBeforeCompact;
    // Keeps the toolbar's buttons in place while the shutdown button is hidden.
    QAction* m_shutdownGap = nullptr;
    QPointer<QWidget> m_noTrayNotice;
    bool m_noTrayNoticeShown = false;
    std::function<QString()> m_captionSource;
    std::function<void()> m_fileMenuRefresh;
    int m_busyDepth = 0;
    // Holds the input back while busy (installed on the application only then).
    QObject* m_busyGate = nullptr;
};

} // namespace qv
