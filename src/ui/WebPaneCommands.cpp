#include "ui/WebPaneCommands.h"

#include "app/MainWindowCommands.h"
#include "ui/FormMain.h"
#include "ui/MainTimers.h"
#include "web/engine/BrowserSession.h"

#include <QAction>
#include <QWebEngineHistory>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace qv {

namespace {

// The size of a window opened for a page (countdowns and notices are small pages).
constexpr int kOwnWindowWidth = 640;
constexpr int kOwnWindowHeight = 480;

} // namespace

WebPaneCommands::WebPaneCommands(BrowserSession& session, FormMain& window, const SiteHosts& hosts,
                                 QObject* parent)
    : QObject(parent), m_session(session), m_window(window), m_windowAlive(&window),
      m_hosts(hosts) {
    session.SetNewWindowHandler([this](const QUrl& url) { OpenNewWindow(url); });
    QWebEnginePage* page = session.Page();
    // Every navigation (started by a command or by the page, back and forward included)
    // tells the buttons what the history allows now.
    connect(page, &QWebEnginePage::urlChanged, this, &WebPaneCommands::UpdateHistoryButtons);
    connect(page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                const bool started = info.status() == QWebEngineLoadingInfo::LoadStartedStatus;
                if (started && m_windowAlive)
                    m_windowAlive->Timers().GetReminder().ResetCountdown();
                if (m_busyLamp) m_busyLamp(started);
                UpdateHistoryButtons();
            });
    // The page's status text (a link under the pointer) counts as the user being there.
    connect(page, &QWebEnginePage::linkHovered, this, [this](const QString&) {
        if (m_windowAlive) m_windowAlive->Timers().GetReminder().ResetCountdown();
    });
    // A page's request to close the pane is refused: the pane stays as it is.
    connect(page, &QWebEnginePage::windowCloseRequested, this, [] {});
    const std::pair<const char16_t*, void (WebPaneCommands::*)()> buttons[] = {
        {u"ＷＥＢ：戻る", &WebPaneCommands::Back},
        {u"ＷＥＢ：進む", &WebPaneCommands::Forward},
        {u"ＷＥＢ：更新", &WebPaneCommands::Reload},
        {u"ＷＥＢ：停止", &WebPaneCommands::Stop},
    };
    for (const auto& [caption, command] : buttons)
        if (QAction* action = window.Action(QString::fromUtf16(caption)))
            connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
    UpdateHistoryButtons();
}

WebPaneCommands::~WebPaneCommands() {
    m_session.SetNewWindowHandler(nullptr);
    for (const QPointer<QWebEngineView>& view : m_ownWindows)
        delete view.data();
}

// Through the page: the pane's view may not be made yet.
void WebPaneCommands::Back() { m_session.Page()->triggerAction(QWebEnginePage::Back); }

void WebPaneCommands::Forward() { m_session.Page()->triggerAction(QWebEnginePage::Forward); }

void WebPaneCommands::Reload() { m_session.ReloadPage(); }

void WebPaneCommands::Stop() { m_session.StopLoading(); }

void WebPaneCommands::UpdateHistoryButtons() {
    if (!m_windowAlive) return;
    QWebEngineHistory* history = m_session.Page()->history();
    m_windowAlive->SetWebHistory(history->canGoBack(), history->canGoForward());
}

void WebPaneCommands::OpenNewWindow(const QUrl& url) {
    const QString address = url.toString();
    switch (RouteNewWindow(address, m_hosts)) {
    case NewWindowRoute::Refused:
        Q_EMIT NewWindowRefused(address);
        return;
    case NewWindowRoute::WebPane:
        m_session.NavigatePlain(address);
        return;
    case NewWindowRoute::ExternalBrowser:
        if (m_windowAlive) Q_EMIT m_windowAlive->ExternalPageRequested(address);
        return;
    case NewWindowRoute::OwnWindow:
        break;
    }
    // An ordinary browser window on the pane's profile (its cookies and proxy), closed by the
    // user or with the program.
    auto* view = new QWebEngineView();
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setPage(new QWebEnginePage(m_session.Page()->profile(), view));
    view->resize(kOwnWindowWidth, kOwnWindowHeight);
    connect(view, &QWebEngineView::titleChanged, view, &QWidget::setWindowTitle);
    view->load(url);
    view->show();
    m_ownWindows.removeAll(nullptr);
    m_ownWindows << view;
}

QList<QWebEngineView*> WebPaneCommands::OwnWindows() const {
    QList<QWebEngineView*> open;
    for (const QPointer<QWebEngineView>& view : m_ownWindows)
        if (view) open << view.data();
    return open;
}

} // namespace qv
