#pragma once
// The web pane of the main window and the item preview that follows it: the main browser
// session's view becomes the window's web pane when the pane is first on screen, and every top-level document the pane
// completes is looked at (app/PagePreview.h PreviewWebPage): an auction page is read into the
// previewed slot and shown, with the notice "オークションチェック中...." while it is read;
// afterwards the page body gets the keyboard focus once, at the window's next web-timer tick.
//
// Also the one call that gives the preview column what it needs of the program's context
// (ConnectItemPreview).
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

namespace qv {

struct AppContext;
class BrowserSession;
class FormMain;

// The preview column of the window wired to the context: its item slots, host table, status
// line, data folder and the page fetcher for pictures.
void ConnectItemPreview(FormMain& window, AppContext& ctx);

class WebPanePreview final : public QObject {
    Q_OBJECT
public:
    // Hands the session's view to the window as its web pane (made when the pane first shows)
    // and follows its pages.
    WebPanePreview(BrowserSession& session, AppContext& ctx, FormMain& window,
                   QObject* parent = nullptr);
    ~WebPanePreview() override;

    // While a bid test drives the web pane, its pages are not previewed.
    void SetBidTestRunning(std::function<bool()> running) { m_bidTest = std::move(running); }
    // While the tour runs, items are read but not shown.
    void SetTourRunning(std::function<bool()> running) { m_tour = std::move(running); }

    // Pages looked at so far (tests wait for it).
    int PreviewCount() const { return m_previews; }
    // The page body takes the focus at the window's next web-timer tick.
    bool IsFocusPending() const;

Q_SIGNALS:
    // A completed page was looked at (after its item was read and shown).
    void PagePreviewed(const QString& address);

private:
    void OnDocumentComplete();
    void Preview(const QString& address);
    void FocusPageBody();

    BrowserSession& m_session;
    AppContext& m_ctx;
    FormMain& m_window;
    QPointer<FormMain> m_windowAlive;
    std::function<bool()> m_bidTest;
    std::function<bool()> m_tour;
    bool m_busy = false;
    QString m_pending;
    bool m_hasPending = false;
    int m_previews = 0;
};

} // namespace qv
