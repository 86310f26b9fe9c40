#pragma once
// What the tour needs of the screen, the tray, the sound player and the system beyond
// WindowHost: small interfaces the main window and src/notify implement, with headless
// implementations that record every call (tests, command-line mode, headless runs).
#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace qv {

// The main window's side of the tour: toolbar, layout, window arrangement.
class TourWindow {
public:
    virtual ~TourWindow() = default;

    // Toolbar: the timer button ("タイマー") down or up with its picture ("TIMER_ACTIVE",
    // "TIMER").
    virtual void SetTimerButton(bool down, const QString& picture) = 0;
    // The shutdown button ("シャットダウン").
    virtual void SetShutdownButton(bool enabled, bool down, bool visible) = 0;
    virtual void SetShutdownButtonPicture(const QString& picture) = 0;
    virtual bool IsShutdownButtonDown() const = 0;
    // The buttons a running tour disables ("表示切替", "ファイル", "保存", "インポート",
    // "タスク", "環境設定", "ＷＥＢ：ホーム", "ＷＥＢ：戻る", "ＷＥＢ：進む", "ＷＥＢ：更新",
    // "ＷＥＢ：停止", "アカウント", "サイト選択", "商品検索"). Enabling them again leaves
    // "ＷＥＢ：戻る" and "ＷＥＢ：進む" to the web pane's history.
    virtual void SetTourButtonsEnabled(bool enabled) = 0;

    // Compact layout while touring (grid at the left edge over the whole width, no item
    // preview, splitter rail under the toolbar, search box disabled, no web pane); false
    // restores the normal layout.
    virtual void SetCompactLayout(bool compact) = 0;
    // The console pane and its toolbar button.
    virtual bool IsConsoleShown() const = 0;
    virtual void ShowConsole(bool shown) = 0;
    // Lays the window's panes out again.
    virtual void LayOut() = 0;

    // Window arrangement. State: 0 normal, 1 minimised, 2 maximised. Height in pixels.
    virtual int WindowState() const = 0;
    virtual int WindowHeight() const = 0;
    virtual void SetWindowState(int state) = 0;
    virtual void SetWindowHeight(int pixels) = 0;
    // Applies the remembered window geometry again (after a TOUR STYLE 1 tour).
    virtual void ApplyWindowGeometry() = 0;
    virtual bool IsWindowShaded() const = 0;
    virtual void SetWindowShaded(bool shaded) = 0;
    virtual void MinimiseWindow() = 0;
    virtual void HideWindow() = 0;

    // Grid cells the tour writes without a whole row redraw: the remaining time (column 4)
    // and the state picture.
    virtual void SetRemainingTimeText(int index, const QString& text) = 0;
    virtual void SetStatePicture(int index, int state) = 0;
    // The timer button's animation while the tour runs: the frame counter goes back to 0 (at
    // the start), or advances once per tick of the tour's timer (0 to 15, a new frame on
    // every second tick, frames 0 to 7 counted from the picture "TIMER_ACTIVE").
    virtual void ResetAnimation() = 0;
    virtual void AdvanceTimerAnimation() {}

    // True once the user asked the running tour to stop (Esc); the tour clears it when it
    // starts or stops.
    virtual bool StopRequested() const = 0;
    virtual void ClearStopRequest() = 0;

    // Closes the main window and ends the program without a word ("/auto" with nothing to do).
    virtual void CloseAndEndSilently() = 0;
    // The tour ended with a shutdown request: close the main window; its close sequence
    // saves and then runs the shutdown command (RunShutdownCommand, tour/Shutdown.h).
    virtual void CloseMainWindowForShutdown() = 0;
};

// The tray icon as the tour uses it. Lamp pictures 0 to 12 (0-7 monitoring, 8/9 success,
// 10/11 failure, 12 all finished).
class TourTray {
public:
    virtual ~TourTray() = default;
    // True while the icon has a picture (TOUR STYLE 5 or the close-to-tray).
    virtual bool HasPicture() const = 0;
    virtual void SetPicture(int lamp) = 0;
    virtual void SetToolTip(const QString& text) = 0;
    virtual void Show() = 0;
    // icon: "" none, "i" information, "!" warning, "x" error.
    virtual void ShowBalloon(const QString& icon, const QString& title, const QString& text) = 0;
};

// Sounds of the tour. An empty path plays nothing; a missing or unplayable file is not an
// error.
class TourSound {
public:
    virtual ~TourSound() = default;
    // Stops the alarm if it plays and starts it again from the beginning.
    virtual void PlayAlarm(const QString& path) = 0;
    virtual void PlayErrorSound(const QString& path) = 0;
};

// Tells the system once per tour step that it is in use, so that it does not go to sleep
// while the tour runs (the display is not kept on).
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void SystemInUse() = 0;
};

// Headless implementations: they record what the tour asked for.
class HeadlessTourWindow : public TourWindow {
public:
    void SetTimerButton(bool down, const QString& picture) override {
        timerButtonDown = down;
        timerPicture = picture;
        calls << (down ? QStringLiteral("timer down ") : QStringLiteral("timer up ")) + picture;
    }
    void SetShutdownButton(bool enabled, bool down, bool visible) override {
        shutdownEnabled = enabled;
        shutdownDown = down;
        shutdownVisible = visible;
    }
    void SetShutdownButtonPicture(const QString& picture) override { shutdownPicture = picture; }
    bool IsShutdownButtonDown() const override { return shutdownDown; }
    void SetTourButtonsEnabled(bool enabled) override { tourButtonsEnabled = enabled; }
    void SetCompactLayout(bool compact) override {
        compactLayout = compact;
        calls << (compact ? QStringLiteral("compact") : QStringLiteral("normal"));
    }
    bool IsConsoleShown() const override { return consoleShown; }
    void ShowConsole(bool shown) override { consoleShown = shown; }
    void LayOut() override { ++layouts; }
    int WindowState() const override { return windowState; }
    int WindowHeight() const override { return windowHeight; }
    void SetWindowState(int state) override { windowState = state; }
    void SetWindowHeight(int pixels) override { windowHeight = pixels; }
    void ApplyWindowGeometry() override { ++geometryApplied; }
    bool IsWindowShaded() const override { return shaded; }
    void SetWindowShaded(bool s) override { shaded = s; }
    void MinimiseWindow() override { windowState = 1; }
    void HideWindow() override { hidden = true; }
    void SetRemainingTimeText(int index, const QString& text) override {
        remainingTexts[index] = text;
    }
    void SetStatePicture(int index, int state) override {
        statePictures.emplace_back(index, state);
    }
    void ResetAnimation() override { ++animationResets; }
    void AdvanceTimerAnimation() override { ++animationSteps; }
    bool StopRequested() const override { return stopRequested; }
    void ClearStopRequest() override { stopRequested = false; }
    void CloseAndEndSilently() override { ++silentEnds; }
    void CloseMainWindowForShutdown() override { ++shutdownCloses; }

    bool timerButtonDown = false;
    QString timerPicture = QStringLiteral("TIMER");
    bool shutdownEnabled = false, shutdownDown = false, shutdownVisible = false;
    QString shutdownPicture;
    bool tourButtonsEnabled = true;
    bool compactLayout = false;
    bool consoleShown = false;
    int layouts = 0;
    int windowState = 0;
    int windowHeight = 560;
    int geometryApplied = 0;
    bool shaded = false;
    bool hidden = false;
    std::map<int, QString> remainingTexts;
    std::vector<std::pair<int, int>> statePictures;
    int animationResets = 0;
    int animationSteps = 0;
    bool stopRequested = false;
    int silentEnds = 0;
    int shutdownCloses = 0;
    QStringList calls;
};

class HeadlessTray : public TourTray {
public:
    bool HasPicture() const override { return picture >= 0; }
    void SetPicture(int lamp) override { picture = lamp; }
    void SetToolTip(const QString& text) override { toolTip = text; }
    void Show() override { shown = true; }
    void ShowBalloon(const QString& icon, const QString& title, const QString& text) override {
        balloons << icon + QLatin1Char('|') + title + QLatin1Char('|') + text;
    }
    int picture = -1; // -1: no picture
    QString toolTip;
    bool shown = false;
    QStringList balloons;
};

class HeadlessSound : public TourSound {
public:
    void PlayAlarm(const QString& path) override { played << QStringLiteral("alarm ") + path; }
    void PlayErrorSound(const QString& path) override {
        played << QStringLiteral("error ") + path;
    }
    QStringList played;
};

class HeadlessKeepAwake : public KeepAwake {
public:
    void SystemInUse() override { ++notices; }
    int notices = 0;
};

} // namespace qv
