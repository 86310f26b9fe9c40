#pragma once
// The main window as the core's ports (ports/WindowHost.h) reach it: every call is passed on to
// the window's own operation of the same name. The window itself knows no core interface.
#include "ports/WindowHost.h"

namespace qv {

class FormMain;

class FormMainPorts final : public WindowHost {
public:
    explicit FormMainPorts(FormMain& form) : m_form(form) {}

    MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) override;
    QString SaveFileDialog(const QString& filter, const QString& initialFolder,
                           const QString& proposedName) override;
    QString OpenFileDialog(const QString& filter, const QString& initialFolder) override;
    std::optional<QString> InputBox(const QString& title, const QString& prompt) override;

    void RebuildTaskGrid() override;
    void RenderTaskRow(int index) override;
    void SelectTaskRow(int index) override;
    void UpdateCaption() override;
    bool SetDisplayRefreshRunning(bool running) override;
    void RefreshFileMenuList() override;

    void SetConsoleText(const QString& text) override;
    void SetStatusPanel(const QString& text, int markPicture) override;
    void SetBusyPanel(int picture, const QString& text) override;
    void SetSplashText(const QString& text) override;

    WindowGeometry Geometry() const override;
    void PlaceWindow(const WindowGeometry& g) override;
    QRect ScreenPixels() const override;
    QString Caption() const override;
    bool IsShiftHeld() const override;
    void OpenWithAssociatedApp(const QString& path) override;
    void ShowItemPreview(int slot) override;
    void SetMainWindowEnabled(bool enabled) override;
    void SetMainWindowBusy(bool busy) override;

private:
    FormMain& m_form;
};

} // namespace qv
