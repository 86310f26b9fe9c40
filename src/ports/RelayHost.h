#pragma once
// A WindowHost that passes every call on to another one. The program's context is built before
// its main window (the window shows the context's task list), so the context gets this relay:
// it serves the headless host first and the main window once that exists.
#include "ports/WindowHost.h"

namespace qv {

class RelayHost final : public WindowHost {
public:
    explicit RelayHost(WindowHost& target) : m_target(&target) {}
    void SetTarget(WindowHost& target) { m_target = &target; }
    WindowHost& Target() const { return *m_target; }

    MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) override {
        return m_target->MessageBox(text, icon, buttons);
    }
    QString SaveFileDialog(const QString& filter, const QString& initialFolder,
                           const QString& proposedName) override {
        return m_target->SaveFileDialog(filter, initialFolder, proposedName);
    }
    QString OpenFileDialog(const QString& filter, const QString& initialFolder) override {
        return m_target->OpenFileDialog(filter, initialFolder);
    }
    std::optional<QString> InputBox(const QString& title, const QString& prompt) override {
        return m_target->InputBox(title, prompt);
    }
    void RebuildTaskGrid() override { m_target->RebuildTaskGrid(); }
    void RenderTaskRow(int index) override { m_target->RenderTaskRow(index); }
    void SelectTaskRow(int index) override { m_target->SelectTaskRow(index); }
    void UpdateCaption() override { m_target->UpdateCaption(); }
    bool SetDisplayRefreshRunning(bool running) override {
        return m_target->SetDisplayRefreshRunning(running);
    }
    bool IsShiftHeld() const override { return m_target->IsShiftHeld(); }
    void RefreshFileMenuList() override { m_target->RefreshFileMenuList(); }
    void SetConsoleText(const QString& text) override { m_target->SetConsoleText(text); }
    void SetStatusPanel(const QString& text, int markPicture) override {
        m_target->SetStatusPanel(text, markPicture);
    }
    void SetBusyPanel(int picture, const QString& text) override {
        m_target->SetBusyPanel(picture, text);
    }
    WindowGeometry Geometry() const override { return m_target->Geometry(); }
    void PlaceWindow(const WindowGeometry& g) override { m_target->PlaceWindow(g); }
    QRect ScreenPixels() const override { return m_target->ScreenPixels(); }
    QString Caption() const override { return m_target->Caption(); }
    void OpenWithAssociatedApp(const QString& path) override {
        m_target->OpenWithAssociatedApp(path);
    }
    void ShowItemPreview(int slot) override { m_target->ShowItemPreview(slot); }
    void SetMainWindowEnabled(bool enabled) override { m_target->SetMainWindowEnabled(enabled); }
    void SetMainWindowBusy(bool busy) override { m_target->SetMainWindowBusy(busy); }
    void SetSplashText(const QString& text) override { m_target->SetSplashText(text); }

private:
    WindowHost* m_target;
};

} // namespace qv
