#pragma once
// The program's adapters between the core's interfaces and what stands behind them: the screen
// without a window (ProgramHost), the tour's window without one (ProgramTourWindow), and the
// main window as the bid-flow commands reach it (WindowBidFlows).
#include "ports/HeadlessHost.h"
#include "sites/BidFlows.h"
#include "tour/TourWindow.h"

#include <QString>
#include <functional>

namespace qv {

struct AppContext;
class FormMain;
class Program;

// Without a window: console lines on standard output (as they are added), message boxes on
// standard error (their text, lines as given), every question answered with its default.
class ProgramHost final : public HeadlessHost {
public:
    MsgAnswer MessageBox(const QString& text, MsgIcon icon, MsgButtons buttons) override;
    void SetConsoleText(const QString& text) override;
    void UpdateCaption() override;
    // Where the caption comes from (the program's context).
    std::function<QString()> captionSource;
    // Message boxes are also shown on the screen (a start with windows that ends before its
    // main window exists, e.g. a refused second start).
    bool showBoxes = false;
    // Off in command-line bid mode: standard output then carries only the result line.
    bool echoConsole = true;
};

// Without a window the tour's window calls are recorded, and the window's close follows the
// tour: when the tour has ended (its timer button goes up) or asks to close, the program closes.
class ProgramTourWindow final : public HeadlessTourWindow {
public:
    explicit ProgramTourWindow(Program& program) : m_program(program) {}
    void SetTimerButton(bool down, const QString& picture) override;
    void CloseAndEndSilently() override;
    void CloseMainWindowForShutdown() override;

private:
    Program& m_program;
    bool m_touring = false;
};

// The main window as the bid-flow commands reach it.
class WindowBidFlows final : public BidFlowWindow {
public:
    WindowBidFlows(AppContext& ctx, FormMain& form) : m_ctx(ctx), m_form(form) {}
    void SetMainWindowEnabled(bool enabled) override;
    void SetBidTestRunning(bool) override {}
    void OpenInExternalBrowser(const QString& address) override;
    void RefreshTaskInfo(int taskIndex) override;

private:
    AppContext& m_ctx;
    FormMain& m_form;
};

} // namespace qv
