#pragma once
// The main window's web pane as the user meets it: a page's request for a new window (routed
// by RouteNewWindow, app/MainWindowCommands.h: a browser window of its own, the pane itself,
// the external browser, or nowhere), the "ＷＥＢ：戻る" / "ＷＥＢ：進む" buttons following the
// pane's history on every navigation, the four web buttons, a page's request to close the
// pane refused, the busy lamp lit while a page loads, and the reminder's count reset by every
// navigation start and status text.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QWebEngineView;

namespace qv {

class BrowserSession;
class FormMain;
class SiteHosts;

class WebPaneCommands final : public QObject {
    Q_OBJECT
public:
    // The session's view is the window's web pane (WebPanePreview hands it over).
    WebPaneCommands(BrowserSession& session, FormMain& window, const SiteHosts& hosts,
                    QObject* parent = nullptr);
    // Closes the windows opened for pages.
    ~WebPaneCommands() override;

    // The busy lamp (Console::SetBusyLamp): on while a page of the pane loads.
    void SetBusyLamp(std::function<void(bool)> lamp) { m_busyLamp = std::move(lamp); }

    // The four web buttons.
    void Back();
    void Forward();
    void Reload();
    void Stop();

    // A page asked for a new window showing this address (public for the session's handler).
    void OpenNewWindow(const QUrl& address);
    // The browser windows opened for pages that are still open.
    QList<QWebEngineView*> OwnWindows() const;

Q_SIGNALS:
    // A new-window request was refused (not a web address, or a guarded host).
    void NewWindowRefused(const QString& address);

private:
    void UpdateHistoryButtons();

    BrowserSession& m_session;
    FormMain& m_window;
    QPointer<FormMain> m_windowAlive;
    const SiteHosts& m_hosts;
    QList<QPointer<QWebEngineView>> m_ownWindows;
    std::function<void(bool)> m_busyLamp;
};

} // namespace qv
