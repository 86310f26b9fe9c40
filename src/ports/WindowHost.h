#pragma once
// What the core needs from the screen, as narrow ports: a subsystem takes the port it calls.
// The main window implements them all (as WindowHost); HeadlessHost serves command-line bid
// mode and the tests. The core never includes a widget header.
#include "util/File.h"

#include <QRect>
#include <QString>
#include <optional>

namespace qv {

enum class MsgIcon { Information, Warning, Question, Critical };
enum class MsgButtons { Ok, OkCancel, YesNo, YesNoCancel };
enum class MsgAnswer { Ok, Cancel, Yes, No };

// Window placement as the settings file stores it: twips (15 per pixel at 96 dpi).
struct WindowGeometry {
    int left = 0, top = 0, width = 0, height = 0; // twips
    int state = 0;        // 0 normal, 1 minimised, 2 maximised
    int shadeHeight = 0;  // WINDOW SHADE: height to restore, 0 when not shaded
};

// Questions to the user: message box, file dialogs, input box.
class Prompts {
public:
    virtual ~Prompts() = default;
    // An empty path or an empty optional means the user cancelled.
    virtual MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) = 0;
    virtual QString SaveFileDialog(const QString& filter, const QString& initialFolder,
                                   const QString& proposedName) = 0;
    virtual QString OpenFileDialog(const QString& filter, const QString& initialFolder) = 0;
    virtual std::optional<QString> InputBox(const QString& title, const QString& prompt) = 0;
};

// The task grid and what is drawn from the task list (caption, file menu's list).
class TaskGridView {
public:
    virtual ~TaskGridView() = default;
    virtual void RebuildTaskGrid() = 0;
    virtual void RenderTaskRow(int index) = 0;
    virtual void SelectTaskRow(int index) = 0;
    virtual void UpdateCaption() = 0;
    // Pauses or resumes the one-second display refresh; returns whether it was running.
    virtual bool SetDisplayRefreshRunning(bool running) = 0;
    virtual void RefreshFileMenuList() = 0;
};

// The console pane, status bar, busy lamp and the splash window's pane (the texts are composed
// by the core).
class ConsoleView {
public:
    virtual ~ConsoleView() = default;
    virtual void SetConsoleText(const QString& text) = 0;
    // picture: position in the lamp picture list (0 = none).
    virtual void SetStatusPanel(const QString& text, int markPicture) = 0;
    virtual void SetBusyPanel(int picture, const QString& text) = 0;
    // The splash window's message pane shows this text (already cut to its length) and is
    // repainted at once.
    virtual void SetSplashText(const QString& text) = 0;
};

// The main window as a frame: placement, caption, enabled state, item preview, keyboard state,
// and opening a file with the application associated with it.
class MainWindowFrame {
public:
    virtual ~MainWindowFrame() = default;
    virtual WindowGeometry Geometry() const = 0;
    virtual void PlaceWindow(const WindowGeometry& g) = 0;
    virtual QRect ScreenPixels() const = 0;
    virtual QString Caption() const = 0;
    virtual bool IsShiftHeld() const = 0;
    virtual void OpenWithAssociatedApp(const QString& path) = 0;
    // Item preview, redrawn from the item slot (an empty slot shows no item).
    virtual void ShowItemPreview(int slot) = 0;
    // Enables or disables the main window (long operations that change the task list).
    virtual void SetMainWindowEnabled(bool enabled) = 0;
    // A short wait on one task (the tour reads one task a second): the main window refuses its
    // commands as a disabled window does, but keeps its look, and its grid can still be
    // scrolled and its rows selected. Calls nest: the window is busy until every true has had
    // its false.
    virtual void SetMainWindowBusy(bool busy) = 0;
};

// Every port at once: what the program's context holds (the main window, the headless host,
// the relay between them).
class WindowHost : public Prompts,
                   public TaskGridView,
                   public ConsoleView,
                   public MainWindowFrame {};

// The error box of a failed file write shown by the prompts (critical, OK and Cancel): the
// reporting callback of clsFile. No prompts: failures are silent.
inline FileErrorPrompt FileErrorBoxOf(Prompts* prompts) {
    if (!prompts) return {};
    return [prompts](const QString& text) {
        return prompts->MessageBox(text, MsgIcon::Critical, MsgButtons::OkCancel) ==
               MsgAnswer::Cancel;
    };
}

} // namespace qv
