#pragma once
// WindowHost without a screen: records what the core asked for and answers dialogs from
// queues (tests script them; command-line mode answers every question with its default).
#include "ports/WindowHost.h"

#include <QStringList>
#include <deque>

namespace qv {

class HeadlessHost : public WindowHost {
public:
    struct Message {
        QString text;
        MsgIcon icon;
        MsgButtons buttons;
    };

    MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) override;
    QString SaveFileDialog(const QString& filter, const QString& initialFolder,
                           const QString& proposedName) override;
    QString OpenFileDialog(const QString& filter, const QString& initialFolder) override;
    std::optional<QString> InputBox(const QString& title, const QString& prompt) override;

    void RebuildTaskGrid() override { ++rebuilds; }
    void RenderTaskRow(int index) override { renderedRows.push_back(index); }
    void SelectTaskRow(int index) override { selectedRow = index; }
    void UpdateCaption() override { ++captionUpdates; }
    bool SetDisplayRefreshRunning(bool running) override;
    bool IsShiftHeld() const override { return shiftHeld; }
    void RefreshFileMenuList() override { ++fileMenuRefreshes; }

    void SetConsoleText(const QString& text) override { consoleText = text; }
    void SetStatusPanel(const QString& text, int markPicture) override;
    void SetBusyPanel(int picture, const QString& text) override;

    WindowGeometry Geometry() const override { return geometry; }
    void PlaceWindow(const WindowGeometry& g) override { geometry = g; }
    QRect ScreenPixels() const override { return screen; }
    QString Caption() const override { return caption; }
    void OpenWithAssociatedApp(const QString& path) override { openedFiles << path; }
    void ShowItemPreview(int slot) override { previewedSlots.push_back(slot); }
    void SetMainWindowEnabled(bool enabled) override { windowEnabledHistory.push_back(enabled); }
    void SetMainWindowBusy(bool busy) override { windowBusyHistory.push_back(busy); }
    void SetSplashText(const QString& text) override {
        splashText = text;
        ++splashRepaints;
    }

    // Scripted answers; when a queue is empty: Ok/Yes/cancelled dialog.
    std::deque<MsgAnswer> answers;
    std::deque<QString> saveDialogAnswers;
    std::deque<QString> openDialogAnswers;
    std::deque<std::optional<QString>> inputAnswers;

    // What happened.
    std::vector<Message> messages;
    QStringList dialogFilters;
    int rebuilds = 0;
    std::vector<int> renderedRows;
    int selectedRow = -1;
    int captionUpdates = 0;
    int fileMenuRefreshes = 0;
    bool displayRefreshRunning = true;
    std::vector<bool> displayRefreshHistory;
    bool shiftHeld = false;
    QString consoleText;
    QString statusText;
    int statusPicture = 0;
    int busyPicture = 1;
    QString busyText;
    WindowGeometry geometry;
    QRect screen{0, 0, 1920, 1080};
    QString caption = QStringLiteral("QUORVIN SINGLE 3.70");
    QStringList openedFiles;
    std::vector<int> previewedSlots;
    std::vector<bool> windowEnabledHistory;
    std::vector<bool> windowBusyHistory;
    QString splashText;
    int splashRepaints = 0;
    // Every status text shown, oldest first.
    QStringList statusHistory;
};

} // namespace qv
