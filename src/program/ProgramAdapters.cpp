#include "program/ProgramAdapters.h"

#include "app/Registration.h"
#include "program/Program.h"
#include "ui/FormMain.h"
#include "ui/UiMessageBox.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>

namespace qv {

namespace {

void WriteOut(FILE* to, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), to);
    std::fflush(to);
}

} // namespace

// --- ProgramHost

MsgAnswer ProgramHost::MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) {
    WriteOut(stderr, text);
    if (showBoxes) {
        messages.push_back({text, icon, buttons});
        return UiMessageBox::Show(nullptr, QStringLiteral("Quorvin"), text, icon, buttons);
    }
    return HeadlessHost::MessageBox(text, icon, buttons);
}

void ProgramHost::UpdateCaption() {
    HeadlessHost::UpdateCaption();
    if (captionSource) caption = captionSource();
}

void ProgramHost::SetConsoleText(const QString& text) {
    // Every console write ends the pane with the new line; that line is what is echoed.
    const QString previous = consoleText;
    HeadlessHost::SetConsoleText(text);
    if (!echoConsole || text.isEmpty() || text == previous) return;
    const qsizetype br = text.lastIndexOf(QStringLiteral("\r\n"));
    WriteOut(stdout, br >= 0 ? text.mid(br + 2) : text);
}

// --- ProgramTourWindow

void ProgramTourWindow::SetTimerButton(bool down, const QString& picture) {
    HeadlessTourWindow::SetTimerButton(down, picture);
    if (down) {
        m_touring = true;
    } else if (m_touring) {
        m_touring = false;
        // After the tour's own stop (and a shutdown request that may follow it) has run.
        QTimer::singleShot(0, qApp, [this] { m_program.Close(false); });
    }
}

void ProgramTourWindow::CloseAndEndSilently() {
    HeadlessTourWindow::CloseAndEndSilently();
    m_program.Close(false);
}

void ProgramTourWindow::CloseMainWindowForShutdown() {
    HeadlessTourWindow::CloseMainWindowForShutdown();
    m_program.Close(true);
}

// --- WindowBidFlows

void WindowBidFlows::SetMainWindowEnabled(bool enabled) { m_form.setEnabled(enabled); }

void WindowBidFlows::OpenInExternalBrowser(const QString& address) {
    Q_EMIT m_form.ExternalPageRequested(address);
}

void WindowBidFlows::RefreshTaskInfo(int taskIndex) { RefreshTask(m_ctx, taskIndex, false); }

} // namespace qv
