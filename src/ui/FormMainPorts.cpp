/*
 * Hands calls made through the WindowHost interface to the main window, so that callers can drive
 * it without including FormMain. Each method runs synchronously on the caller's thread and returns
 * once the window's own operation has returned. Nothing is checked, converted or remembered on the
 * way: row indexes, slots and picture numbers reach the window exactly as given. The one piece of
 * state is the reference to the form, which is not owned, so the form must outlive this object.
 */
#include "ui/FormMainPorts.h"

#include "ui/FormMain.h"

namespace qv {

MsgAnswer FormMainPorts::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) {
    return m_form.MessageBox(text, icon, buttons);
}
QString FormMainPorts::SaveFileDialog(const QString& filter, const QString& initialFolder,
                                      const QString& proposedName) {
    return m_form.SaveFileDialog(filter, initialFolder, proposedName);
}
QString FormMainPorts::OpenFileDialog(const QString& filter, const QString& initialFolder) {
    return m_form.OpenFileDialog(filter, initialFolder);
}
// An optional keeps "no value" apart from an empty text; both pass through unchanged, so callers
// must test for a value before reading it.
std::optional<QString> FormMainPorts::InputBox(const QString& title, const QString& prompt) {
    return m_form.InputBox(title, prompt);
}

void FormMainPorts::RebuildTaskGrid() { m_form.RebuildTaskGrid(); }
void FormMainPorts::RenderTaskRow(int index) { m_form.RenderTaskRow(index); }
void FormMainPorts::SelectTaskRow(int index) { m_form.SelectTaskRow(index); }
void FormMainPorts::UpdateCaption() { m_form.UpdateCaption(); }
// The result is the window's own answer and is not interpreted here.
bool FormMainPorts::SetDisplayRefreshRunning(bool running) {
    return m_form.SetDisplayRefreshRunning(running);
}
void FormMainPorts::RefreshFileMenuList() { m_form.RefreshFileMenuList(); }

void FormMainPorts::SetConsoleText(const QString& text) { m_form.SetConsoleText(text); }
void FormMainPorts::SetStatusPanel(const QString& text, int markPicture) {
    m_form.SetStatusPanel(text, markPicture);
}
void FormMainPorts::SetBusyPanel(int picture, const QString& text) {
    m_form.SetBusyPanel(picture, text);
}
void FormMainPorts::SetSplashText(const QString& text) { m_form.SetSplashText(text); }

WindowGeometry FormMainPorts::Geometry() const { return m_form.Geometry(); }
void FormMainPorts::PlaceWindow(const WindowGeometry& g) { m_form.PlaceWindow(g); }
QRect FormMainPorts::ScreenPixels() const { return m_form.ScreenPixels(); }
QString FormMainPorts::Caption() const { return m_form.Caption(); }
bool FormMainPorts::IsShiftHeld() const { return m_form.IsShiftHeld(); }
void FormMainPorts::OpenWithAssociatedApp(const QString& path) {
    m_form.OpenWithAssociatedApp(path);
}
void FormMainPorts::ShowItemPreview(int slot) { m_form.ShowItemPreview(slot); }
void FormMainPorts::SetMainWindowEnabled(bool enabled) { m_form.SetMainWindowEnabled(enabled); }
void FormMainPorts::SetMainWindowBusy(bool busy) { m_form.SetMainWindowBusy(busy); }

} // namespace qv
