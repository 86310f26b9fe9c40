#pragma once
// The embedded, scriptable browser the login and bid flows drive like a user: open a page,
// wait for it, read its HTML, find fields, fill them, tick boxes, click and submit.
//
// Every operation that starts a navigation returns at once; callers wait with WaitForPage or
// WaitForLocationChange, which let window events run (timers may fire inside them) and never
// spin. Values handed to the page (field texts, search patterns) travel as JSON data, never as
// script text. Element handles stay valid until the next navigation of the session.
#include "web/ScriptedBrowser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QWebEnginePage;
class QWebEngineView;
class QWidget;

namespace qv {

class BrowserProfile;
class SharedCookieJar;
class SessionPage;
class SessionInterceptor;

class BrowserSession final : public QObject, public ScriptedBrowser {
    Q_OBJECT
public:
    // The page works without a view: loads, scripts and reads need none. The view is made on
    // the first call of View(), as a child of parentWidget (may be null: a window of its own
    // that is never shown unless asked).
    explicit BrowserSession(BrowserProfile& profile, QWidget* parentWidget = nullptr,
                            QObject* parent = nullptr);
    ~BrowserSession() override;

    // The view of the page, made now if it was not yet; null once a window that took it has
    // deleted it.
    QWebEngineView* View();
    // The view if one was made and still exists (makes none): a window that shows the page
    // only when asked stays a plain window until then, with no engine surface in it.
    QWebEngineView* ExistingView() const;
    QWebEnginePage* Page() const;

    // The address sent as "Referer" by NavigateWithReferer (the maker's site).
    void SetRefererAddress(const QString& address) { m_referer = address; }
    QString RefererAddress() const { return m_referer; }
    // Busy lamp of the status bar around WaitForPage (not set in command-line bid mode).
    void SetBusyLamp(std::function<void(bool)> lamp) { m_busyLamp = std::move(lamp); }
    // Debug-log lines ("x Html Acquisition failure").
    void SetDebugLog(std::function<void(const QString&)> log) { m_debugLog = std::move(log); }
    // Where a page's request for a new window goes; without a handler the address opens in
    // this session.
    void SetNewWindowHandler(std::function<void(const QUrl&)> handler) {
        m_newWindow = std::move(handler);
    }
    // Asked before every navigation of the page or its frames; false cancels it.
    void SetNavigationFilter(std::function<bool(const QUrl&, bool isMainFrame)> filter);

    // Navigation.
    void ShowPage(const QString& address) override;
    void NavigateWithReferer(const QString& address) override;
    void NavigatePlain(const QString& address) override;
    // Not from the cache, without a Referer.
    void NavigateFresh(const QString& address) override;
    void StopLoading() override;
    void ReloadPage() override;

    // State.
    QString CurrentUrl() const override;
    bool IsBusy() const override { return m_loading; }
    // 4 (complete) when no navigation is in progress, 1 (loading) otherwise.
    int ReadyState() const { return m_loading ? 1 : 4; }

    // Waits (sharing one deadline) until the navigation has ended; returns the inner HTML of
    // the document body, or "" with the log line "x Html Acquisition failure" when there is no
    // document. A time-out of 0 returns at once with what the document offers.
    QString WaitForPage(int timeoutMs) override;
    // Returns as soon as CurrentUrl differs from address, or when timeoutMs have passed.
    void WaitForLocationChange(const QString& address, int timeoutMs) override;
    // The body's rendered text (innerText): what the page shows, as the engine laid it out.
    QString VisibleText() override;
    // The HTML and (withText) the rendered text in one ask of the page.
    PageRead ReadPage(bool withText) override;
    // WaitForPage without the HTML: the page is only asked whether it has a document.
    bool WaitUntilLoaded(int timeoutMs) override;

    // Page loads that began after the mark (see ScriptedBrowser).
    quint64 NavigationMark() const override { return m_loadCount; }
    bool WaitForNewPage(quint64 mark, int timeoutMs) override;
    int LastHttpError() const override { return m_httpError; }
    bool LastLoadFailed() const override { return m_loadFailed; }
    void WaitForActivity(int timeoutMs) override;

    // Finders (none: a null handle).
    ElementRef FindByName(const QString& name, int index = 0) override;
    ElementRef FindById(const QString& id) override;
    ElementRef FindInputByValue(const QString& pattern) override;
    ElementRef FindImageBySrc(const QString& pattern) override;
    int FormCount() override;
    ElementRef FormAt(int index) override;
    ElementRef FindFormByAction(const QString& text) override;
    // All steps in one ask of the page.
    std::vector<PageStepResult> RunSteps(const std::vector<PageStep>& steps) override;

    // Element operations; false when the handle is null or no longer valid.
    bool SetValue(const ElementRef& element, const QString& text) override;
    bool SetChecked(const ElementRef& element, bool checked) override;
    bool ClickElement(const ElementRef& element) override;
    bool SubmitForm(const ElementRef& form) override;
    // Reading: the value property, an attribute (empty when absent), a form's action address.
    QString ValueOf(const ElementRef& element);
    QString AttributeOf(const ElementRef& element, const QString& name);
    QString FormAction(const ElementRef& form) override;
    bool IsChecked(const ElementRef& element);
    // True while the handle refers to an element of the current document.
    bool IsValid(const ElementRef& element);
    // Scripts run in the page so far (each finder, operation and read is one): what the
    // benchmarks count per bid.
    quint64 PageCalls() const { return m_pageCalls; }

Q_SIGNALS:
    void NewWindowRequested(const QUrl& url);

private:
    friend class SessionPage;
    void Navigate(const QString& address, bool bypassCache, bool withReferer);
    // The wait of WaitForPage: until the navigation has ended or the time-out has passed.
    void WaitForLoadEnd(int timeoutMs);
    // Runs one operation of the page helper with JSON arguments; waits at most capMs.
    QVariant Call(const QString& op, const QVariantMap& args, int capMs = 10000);
    // A read's answer, or none (logged, the page counted as failed) when it was too large.
    QVariant Bounded(const QVariant& result);
    ElementRef Handle(const QVariant& id) const;
    QVariantMap Target(const ElementRef& element) const;
    bool Usable(const ElementRef& element) const;
    void OnNewWindow(const QUrl& url);
    void OnNavigationRefused();

    SessionPage* m_page = nullptr;
    // Guarded: a window that showed the view may have deleted it with itself.
    QPointer<QWebEngineView> m_view;
    // Where View() puts the view, and whether it was made (it is made once).
    QPointer<QWidget> m_viewParent;
    bool m_viewMade = false;
    SessionInterceptor* m_interceptor = nullptr;
    QString m_referer;
    std::function<void(bool)> m_busyLamp;
    std::function<void(const QString&)> m_debugLog;
    std::function<void(const QUrl&)> m_newWindow;
    bool m_loading = false;
    // A navigation was asked for and has not ended yet.
    bool m_awaitingStart = false;
    quint64 m_generation = 1;
    // Page loads started (by this program or by the page) and the error of the last one.
    quint64 m_loadCount = 0;
    int m_httpError = 0;
    bool m_loadFailed = false;
    quint64 m_pageCalls = 0;
};

// The sessions of the main window's lifetime, on one profile. Further sessions (the import
// window's) come from CreateSession.
class BrowserSessions final {
public:
    BrowserSessions(SharedCookieJar* jar, const QString& storagePath = QString());
    ~BrowserSessions();
    BrowserProfile& Profile() { return *m_profile; }
    std::unique_ptr<BrowserSession> CreateSession(QWidget* parentWidget = nullptr);

    // The bidding session of one account (a site and login ID as one key), made on first use:
    // a profile of its own, kept in memory only and bridged to no cookie jar, so that its
    // cookies are never another account's and logging it in logs no other account out.
    BrowserSession* AccountSession(const QString& accountKey);
    int AccountSessionCount() const { return int(m_accounts.size()); }
    // Applied to every account session when it is made (debug log, Referer address).
    void SetAccountSessionSetup(std::function<void(BrowserSession&)> setup) {
        m_accountSetup = std::move(setup);
    }
    // Every account session made so far (the bid pages included).
    std::vector<BrowserSession*> AccountSessions() const;

    // A page of its own for one bid (`taskKey`) on the profile of the bid's account: the
    // account session's profile for `accountKey`, or this sessions' own profile (the bidding
    // browser's) when it is empty. So the pages of one account share its cookies (a login in
    // one serves the others) and never another account's. A page the account's earlier bid let
    // go is taken again; otherwise a new one is made.
    BrowserSession* BidPage(const QString& accountKey, const QString& taskKey);
    // The bid is over: its page is free for the account's next bid.
    void ReleaseBidPage(const QString& taskKey);
    // Pages held by a bid.
    int BidPageCount() const;

    std::unique_ptr<BrowserProfile> m_profile; // declared first: destroyed after the sessions
    std::unique_ptr<BrowserSession> MainBrowser;
    std::unique_ptr<BrowserSession> BiddingBrowser;
    std::unique_ptr<BrowserSession> TestBrowser;

private:
    struct Account {
        std::unique_ptr<BrowserProfile> profile; // first: destroyed after its session
        std::unique_ptr<BrowserSession> session;
    };
    Account& AccountOf(const QString& accountKey);
    std::vector<std::pair<QString, Account>> m_accounts;
    struct BidPageEntry {
        QString taskKey; // empty: free
        QString accountKey;
        std::unique_ptr<BrowserSession> page;
    };
    std::vector<BidPageEntry> m_bidPages; // taskKey empty: free
    std::function<void(BrowserSession&)> m_accountSetup;
};

} // namespace qv
