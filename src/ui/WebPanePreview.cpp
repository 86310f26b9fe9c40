#include "ui/WebPanePreview.h"

#include "app/AppContext.h"
#include "app/PagePreview.h"
#include "tour/ItemPreview.h"
#include "ui/FormMain.h"
#include "ui/ItemPreviewPane.h"
#include "ui/MainTimers.h"
#include "web/engine/BrowserSession.h"

#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QTimer>
#include <QWebEngineView>

namespace qv {

void ConnectItemPreview(FormMain& window, AppContext& ctx) {
    window.SetItemSource(&ctx.items);
    ItemPreviewPane& pane = window.ItemPreview();
    pane.SetHosts(&ctx.siteHosts);
    pane.SetPictureFolderSource([&ctx] { return ctx.startup.dataFolder; });
    pane.SetStatusReporter([&ctx](const QString& text, const QString& mark, int seconds) {
        ctx.console.ShowStatusMessage(text, mark, seconds);
    });
    pane.SetPictureFetcher([&ctx](const QString& url, int timeoutSeconds) {
        if (!ctx.fetcher) {
            ctx.fetcher = std::make_unique<PageFetcher>(&ctx.cookieJar);
            ctx.fetcher->SetProxySetting(ctx.settings.proxy);
        }
        // The pane writes the file itself (its own name per process).
        return ctx.fetcher->Download(url, QString(), false, timeoutSeconds);
    });
}

WebPanePreview::WebPanePreview(BrowserSession& session, AppContext& ctx, FormMain& window,
                               QObject* parent)
    : QObject(parent), m_session(session), m_ctx(ctx), m_window(window), m_windowAlive(&window) {
    // The view is made when the pane first shows: until then the window holds no browser view
    // (and is drawn as a plain window), while the page loads and is previewed all the same.
    window.SetWebPaneSource([this]() -> QWidget* {
        QWebEngineView* view = m_session.View();
        // Links dropped on the page reach the main window, not the page.
        if (view) view->setAcceptDrops(false);
        return view;
    });
    window.ItemPreview().SetWebAddressSource([this] { return m_session.CurrentUrl(); });
    // The engine reports loads of the top-level document only (frames have none of their
    // own). Looked at after the engine's signal has returned: reading the item runs the event
    // loop, which must not happen inside the engine's own notification.
    connect(session.Page(), &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() != QWebEngineLoadingInfo::LoadSucceededStatus &&
                    info.status() != QWebEngineLoadingInfo::LoadFailedStatus)
                    return;
                // A page a bid test completes is its own, whenever the preview would run.
                if (m_bidTest && m_bidTest()) return;
                QTimer::singleShot(0, this, &WebPanePreview::OnDocumentComplete);
            });
}

WebPanePreview::~WebPanePreview() {
    // The preview column must not ask a session it no longer reaches for its address.
    if (m_windowAlive) {
        m_windowAlive->ItemPreview().SetWebAddressSource(nullptr);
        m_windowAlive->SetWebPaneSource(nullptr);
    }
}

void WebPanePreview::OnDocumentComplete() {
    const QString address = m_session.CurrentUrl();
    if (m_busy) {
        // A page completed while the previous one is still being read: looked at afterwards.
        m_pending = address;
        m_hasPending = true;
        return;
    }
    Preview(address);
    while (m_hasPending) {
        m_hasPending = false;
        Preview(m_pending);
    }
}

void WebPanePreview::Preview(const QString& address) {
    m_busy = true;
    const bool touring = m_tour && m_tour();
    ItemPreviewPane& pane = m_window.ItemPreview();
    const PagePreviewOutcome outcome = PreviewWebPage(
        m_ctx, address, touring, [&pane](bool shown) { pane.ShowProgress(shown); });
    m_busy = false;
    ++m_previews;
    if (outcome.shown)
        m_window.Timers().FocusPageBodyOnNextTick([self = QPointer<WebPanePreview>(this)] {
            if (self) self->FocusPageBody();
        });
    Q_EMIT PagePreviewed(address);
}

bool WebPanePreview::IsFocusPending() const {
    return m_windowAlive && m_windowAlive->Timers().WebTimer().isActive();
}

void WebPanePreview::FocusPageBody() {
    if (QWebEngineView* view = m_session.ExistingView(); view && view->isVisible())
        view->setFocus();
}

} // namespace qv
