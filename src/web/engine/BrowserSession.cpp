/*
 * Keeps an embedded web page under program control: it starts navigations, waits for them with
 * time limits, and reads or changes the document by running one script helper through Call. The
 * waits rest on m_loading, m_awaitingStart, m_generation and m_loadCount, which the navigation
 * methods set ahead of time and the engine's load reports then correct. An element handle is an
 * index in the page's helper list plus the generation it was found in, so a navigation makes older
 * handles unusable without asking the page. BrowserSessions owns the profiles and the sessions on
 * them, gives each account a profile of its own, and keeps a pool of bid pages that are reused
 * rather than closed.
 */
#include "web/engine/BrowserSession.h"

#include "util/Wildcard.h"
#include "web/PageFetcher.h"
#include "web/engine/BrowserProfile.h"

#include <QElapsedTimer>
#include "util/Fiber.h"
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <algorithm>

namespace qv {

namespace {

// The most characters one read of a page's text (its HTML, a value, a list of values) brings
// back from the engine: the fetch limit of a page, counted in characters.
constexpr qint64 kPageReadLimit = kPageByteLimit;

// The page helper. It runs in the application's own script world, so page scripts can neither
// see nor replace it, and it receives its arguments as one JSON value. Handles are indexes
// into a list kept in that world; a new document starts with an empty list.
const char kHelper[] = R"JS((function (req) {
  var s = window.__quorvinSession || (window.__quorvinSession = { h: [] });
  function reg(el) {
    if (!el) return -1;
    var i = s.h.indexOf(el);
    if (i < 0) { s.h.push(el); i = s.h.length - 1; }
    return i;
  }
  function el() {
    var i = req.target;
    var e = (typeof i === 'number' && i >= 0 && i < s.h.length) ? s.h[i] : null;
    return (e && e.isConnected) ? e : null;
  }
  function inputs() {
    var all = document.getElementsByTagName('*'), out = [];
    for (var i = 0; i < all.length; i++)
      if (String(all[i].tagName).toUpperCase() === 'INPUT') out.push(all[i]);
    return out;
  }
  var a = req.args || {};
  // What is read back is bounded: a text or list longer than req.limit characters comes back
  // as { tooLarge: length } instead.
  var out = (function () {
  switch (req.op) {
  case 'body':
    if (location.href === 'about:blank' || !document.body) return null;
    return document.body.innerHTML;
  case 'text':
    if (location.href === 'about:blank' || !document.body) return null;
    return document.body.innerText;
  case 'page':
    if (location.href === 'about:blank' || !document.body) return null;
    // Each part bounded on its own, as two reads would be.
    var parts = a.withText ? [document.body.innerHTML, document.body.innerText]
                           : [document.body.innerHTML];
    return parts.map(function (p) {
      return typeof req.limit === 'number' && p.length > req.limit ? { tooLarge: p.length } : p;
    });
  case 'loaded': return location.href !== 'about:blank' && !!document.body;
  case 'steps':
    // Finders give a handle (-1: none), the input and image finders every input's value or
    // image's address with its handle (the pattern is matched by the program), operations
    // whether they were done.
    return (a.steps || []).map(function (st) {
      var t = (typeof st.target === 'number' && st.target >= 0 && st.target < s.h.length)
                ? s.h[st.target] : null;
      if (t && !t.isConnected) t = null;
      switch (st.k) {
      case 'name': {
        var l = document.getElementsByName(st.name);
        return reg(st.index >= 0 && st.index < l.length ? l[st.index] : null);
      }
      case 'id': return reg(document.getElementById(st.id));
      case 'inputs': {
        var ins = inputs();
        return { values: ins.map(function (e) { return String(e.value); }), handles: ins.map(reg) };
      }
      case 'images': {
        var ims = Array.prototype.slice.call(document.images);
        return { values: ims.map(function (e) { return String(e.src); }), handles: ims.map(reg) };
      }
      case 'form':
        for (var f = 0; f < document.forms.length; f++)
          if (String(document.forms[f].action).indexOf(st.text) >= 0) return reg(document.forms[f]);
        return -1;
      case 'set':
        if (!t) return false;
        t.value = st.text;
        t.dispatchEvent(new Event('input', { bubbles: true }));
        t.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      case 'check':
        if (!t) return false;
        t.checked = !!st.checked; t.dispatchEvent(new Event('change', { bubbles: true }));
        return true;
      case 'click': if (!t) return false; t.click(); return true;
      }
      return null;
    });
  case 'byName': {
    var l = document.getElementsByName(a.name);
    return reg(a.index >= 0 && a.index < l.length ? l[a.index] : null);
  }
  case 'byId': return reg(document.getElementById(a.id));
  case 'inputValues': return inputs().map(function (e) { return String(e.value); });
  case 'inputAt': return reg(inputs()[a.index]);
  case 'imageSrcs': return Array.prototype.map.call(document.images, function (e) { return String(e.src); });
  case 'imageAt': return reg(document.images[a.index]);
  case 'formCount': return document.forms.length;
  case 'formAt': return reg(a.index >= 0 ? document.forms[a.index] : null);
  case 'formByAction':
    for (var f = 0; f < document.forms.length; f++)
      if (String(document.forms[f].action).indexOf(a.text) >= 0) return reg(document.forms[f]);
    return -1;
  case 'valid': return el() !== null;
  }
  var e = el();
  if (!e) return null;
  switch (req.op) {
  case 'setValue':
    e.value = a.text;
    e.dispatchEvent(new Event('input', { bubbles: true }));
    e.dispatchEvent(new Event('change', { bubbles: true }));
    return true;
  case 'setChecked': e.checked = !!a.checked; e.dispatchEvent(new Event('change', { bubbles: true })); return true;
  case 'click': e.click(); return true;
  case 'submit':
    if (!(e instanceof HTMLFormElement)) return false;
    // Called through the prototype: a field named "submit" would hide the form's method.
    HTMLFormElement.prototype.submit.call(e);
    return true;
  case 'value': return e.value === undefined || e.value === null ? '' : String(e.value);
  case 'attr': { var v = e.getAttribute(a.name); return v === null ? '' : v; }
  case 'action': return e instanceof HTMLFormElement ? String(e.action) : '';
  case 'checked': return !!e.checked;
  }
  return null;
  })();
  if (typeof req.limit === 'number') {
    var n = -1;
    if (typeof out === 'string') n = out.length;
    else if (req.op === 'steps') n = JSON.stringify(out).length;
    else if (req.op === 'page') n = -1;
    else if (Array.isArray(out)) {
      n = 0;
      for (var k = 0; k < out.length && n <= req.limit; k++) n += String(out[k]).length + 1;
    }
    if (n > req.limit) return { tooLarge: n };
  }
  return out;
}))JS";

// JSON as a script literal: JSON escapes quotes and backslashes; "<" and the two line
// separators JavaScript once treated as line ends are escaped as well.
QString JsonLiteral(const QVariantMap& map) {
    // Nested maps and lists are converted too, so a whole batch of steps travels as one value.
    QString json = QString::fromUtf8(
        QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
    json.replace(QChar(0x2028), QStringLiteral("\\u2028"));
    json.replace(QChar(0x2029), QStringLiteral("\\u2029"));
    json.replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
    return json;
}

} // namespace

// Adds the Referer and no-cache headers to the first main-frame request after a navigation
// that asks for them.
class SessionInterceptor final : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Each call replaces what the last one asked for. Arm(false, empty) therefore disarms, and a
    // plain navigation drops headers still waiting from an earlier one that sent no request.
    void Arm(bool noCache, const QByteArray& referer) {
        m_armed = noCache || !referer.isEmpty();
        m_noCache = noCache;
        m_referer = referer;
    }
    // Requests for images, scripts or sub-frames pass unchanged and do not use up the arming.
    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        if (!m_armed || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
            return;
        // One shot: a link followed later from the loaded page goes out without these headers.
        m_armed = false;
        if (!m_referer.isEmpty()) info.setHttpHeader("Referer", m_referer);
        if (m_noCache) {
            // The engine's cache treats these request headers as "go to the server".
            info.setHttpHeader("Cache-Control", "no-cache");
            info.setHttpHeader("Pragma", "no-cache");
        }
    }

private:
    // True from an Arm that asks for a header until the next main-frame request.
    bool m_armed = false;
    bool m_noCache = false;
    QByteArray m_referer;
};

// A page that asks the session's filter before it lets a navigation go on, and tells the session
// when the main document's navigation was refused.
class SessionPage final : public QWebEnginePage {
public:
    SessionPage(QWebEngineProfile* profile, BrowserSession* session)
        : QWebEnginePage(profile, session), m_session(session) {}
    // Gets the address and whether it is for the main frame; true lets it load. While empty,
    // nothing is filtered.
    std::function<bool(const QUrl&, bool)> filter;

protected:
    // The filter comes first; the base class decides about what it lets through.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        if (filter && !filter(url, isMainFrame)) {
            // A refused sub-frame leaves the session's load state alone, because the main document
            // may still be loading.
            if (isMainFrame) m_session->OnNavigationRefused();
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

private:
    // Not owned. The session is also the page's QObject parent.
    BrowserSession* m_session;
};

// ---------------------------------------------------------------------------------------------

BrowserSession::BrowserSession(BrowserProfile& profile, QWidget* parentWidget, QObject* parent)
    : QObject(parent), m_viewParent(parentWidget) {
    // Created without a view, so a session can load and read pages with no widget at all; View()
    // attaches one on demand.
    m_page = new SessionPage(profile.Profile(), this);
    m_interceptor = new SessionInterceptor(this);
    // Set on the page and not on the profile: several sessions share a profile, and headers armed
    // for one must not land on another's request.
    m_page->setUrlRequestInterceptor(m_interceptor);

    // Turns the engine's load reports into the flags the waits test. It is connected before any
    // wait connects to the same signal, so it runs first and a woken wait sees the new values.
    connect(m_page, &QWebEnginePage::loadingChanged, this,
            [this](const QWebEngineLoadingInfo& info) {
                if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
                    m_loading = true;
                    // Also covers loads the page starts itself, such as a followed link. A
                    // navigation from the program counts twice: generation 4 becomes 5 in Navigate
                    // and 6 here, so a handle found in between is refused as well.
                    ++m_generation;
                    // Counts starts the engine reported, not requests, so WaitForNewPage is not
                    // satisfied by a Navigate that has not begun yet.
                    ++m_loadCount;
                    m_httpError = 0;
                    m_loadFailed = false;
                    return;
                }
                if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus) {
                    // Failures from these four domains count as a page that did not arrive. An
                    // error status from the server is kept apart: HttpStatusCodeDomain with code
                    // 404 leaves m_loadFailed false and sets m_httpError to 404.
                    const auto domain = info.errorDomain();
                    m_loadFailed = domain == QWebEngineLoadingInfo::ConnectionErrorDomain ||
                                   domain == QWebEngineLoadingInfo::DnsErrorDomain ||
                                   domain == QWebEngineLoadingInfo::CertificateErrorDomain ||
                                   domain == QWebEngineLoadingInfo::HttpErrorDomain;
                }
                if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus &&
                    info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain)
                    m_httpError = info.errorCode();
                // A load stopped because a newer navigation replaced it does not end that newer
                // one.
                if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus && m_awaitingStart)
                    return;
                // Reached on success, on failure, and on a stop when no newer navigation is
                // awaited.
                m_loading = false;
                m_awaitingStart = false;
            });
    connect(m_page, &QWebEnginePage::newWindowRequested, this,
            [this](QWebEngineNewWindowRequest& request) { OnNewWindow(request.requestedUrl()); });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // A page process that ended finishes no load. With the flags left set, a later
                // WaitForLoadEnd could run to its full timeout.
                m_loading = false;
                m_awaitingStart = false;
            });
}

BrowserSession::~BrowserSession() {
    // The view must let go of the page before the page goes.
    if (m_view) {
        m_view->setPage(nullptr);
        // Deleted here because the view is a child of m_viewParent, or of nothing, and not of this
        // session.
        delete m_view.data();
    }
}

// m_viewMade decides, not m_view: the view is made once, on the first call, and later calls return
// what m_view then holds, even if that is null.
QWebEngineView* BrowserSession::View() {
    if (!m_viewMade) {
        m_viewMade = true;
        m_view = new QWebEngineView(m_viewParent.data());
        m_view->setPage(m_page);
    }
    return m_view.data();
}

// Never makes a view, so code can ask whether there is one without bringing a widget into being.
QWebEngineView* BrowserSession::ExistingView() const {
    return m_view.data();
}

QWebEnginePage* BrowserSession::Page() const {
    return m_page;
}

// Replaces the earlier filter; an empty function removes it.
void BrowserSession::SetNavigationFilter(std::function<bool(const QUrl&, bool)> filter) {
    m_page->filter = std::move(filter);
}

void BrowserSession::OnNavigationRefused() {
    // Nothing new will load; the engine's report of the cancelled load ends the wait.
    m_awaitingStart = false;
    // Takes back the busy state Navigate set in advance, so a WaitForLoadEnd begun after the
    // refusal returns at once. m_generation is not wound back: handles from before a refused
    // Navigate stay unusable.
    m_loading = false;
}

// Only the address of the wanted window is passed on. The signal goes out first; then the handler
// takes the address or, with none set, it loads in this same page, which replaces the current
// document and ends its handles.
void BrowserSession::OnNewWindow(const QUrl& url) {
    Q_EMIT NewWindowRequested(url);
    if (m_newWindow)
        m_newWindow(url);
    else
        NavigatePlain(url.toString());
}

// The common path of the navigation methods. It returns before anything has loaded; WaitForLoadEnd
// or one of the methods built on it does the waiting. fromUserInput accepts an address typed
// without its scheme.
void BrowserSession::Navigate(const QString& address, bool bypassCache, bool withReferer) {
    const QUrl url = QUrl::fromUserInput(address);
    // Must come before load, so the headers are in place when the request reaches the interceptor.
    // An empty m_referer sends no Referer even when one is asked for.
    m_interceptor->Arm(bypassCache, withReferer ? m_referer.toUtf8() : QByteArray());
    // Busy from the call on, as the caller's next wait expects; the engine reports the start a
    // moment later.
    m_loading = true;
    // Tells the load handler that a stop reported now belongs to the load being replaced, and must
    // not end the wait for this one.
    m_awaitingStart = true;
    ++m_generation;
    m_page->load(url);
}

void BrowserSession::ShowPage(const QString& address) {
    if (address.isEmpty()) return;
    // Hidden while the navigation starts and shown again: shown as it was before, which is
    // not the same as visible now (a pane in a window that is not on screen yet, as at start,
    // is not visible but must not stay hidden once the window shows). Without a view there is
    // nothing to hide.
    QWebEngineView* view = m_view.data();
    // Counts a missing view as hidden, which is why the show() below needs no null test of its
    // own.
    const bool wasHidden = !view || view->isHidden();
    if (view) view->hide();
    Navigate(address, true, false);
    if (!wasHidden) view->show();
}

// The Referer is the session's m_referer. If that is empty the no-cache headers are still sent.
void BrowserSession::NavigateWithReferer(const QString& address) {
    Navigate(address, true, true);
}

// Lets the engine answer from its cache, unlike NavigateFresh, which sends the no-cache headers.
void BrowserSession::NavigatePlain(const QString& address) {
    Navigate(address, false, false);
}

void BrowserSession::NavigateFresh(const QString& address) {
    Navigate(address, true, false);
}

void BrowserSession::StopLoading() {
    // Cleared before the stop is triggered; otherwise the load handler would take the resulting
    // stop report for that of a replaced load and ignore it.
    m_awaitingStart = false;
    if (m_loading) {
        // The engine ends the load a moment later; a navigation asked for before that could be
        // swallowed by the stop, so wait for it (briefly).
        EventWait loop;
        QTimer cap;
        cap.setSingleShot(true);
        connect(&cap, &QTimer::timeout, &loop, &EventWait::quit);
        connect(m_page, &QWebEnginePage::loadFinished, &loop, &EventWait::quit);
        m_page->triggerAction(QWebEnginePage::Stop);
        // At most two seconds, so an engine that reports no end cannot hold the caller.
        cap.start(2000);
        loop.exec();
    } else {
        m_page->triggerAction(QWebEnginePage::Stop);
    }
    // Set here as well for the case where the cap ran out without a report.
    m_loading = false;
}

// Marks the session busy and raises the generation at once, as Navigate does: a wait called
// straight after it waits for the reload, and handles to the old document are already refused.
void BrowserSession::ReloadPage() {
    m_loading = true;
    ++m_generation;
    m_page->triggerAction(QWebEnginePage::Reload);
}

QString BrowserSession::CurrentUrl() const {
    const QUrl url = m_page->url();
    return url.isEmpty() ? QString() : url.toString();
}

// Returns on the end of the load or on the timeout without telling which; callers find out by
// reading the page. A session that is not loading returns at once.
void BrowserSession::WaitForLoadEnd(int timeoutMs) {
    if (m_busyLamp) m_busyLamp(true);
    QElapsedTimer clock;
    clock.start();
    // A negative timeout counts as zero, which means no wait.
    const qint64 limit = std::max(0, timeoutMs);
    // Tested again after each wake-up, since loadFinished may belong to a load that a newer
    // navigation replaced. With a limit of 30000 ms and such a wake-up at 12000, the next round
    // waits at most 18000.
    while (m_loading && clock.elapsed() < limit) {
        EventWait loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        // Qt's default coarse timer may be off by five percent, which is 1.5 seconds on a 30
        // second limit.
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &loop, &EventWait::quit);
        connect(m_page, &QWebEnginePage::loadFinished, &loop, &EventWait::quit);
        deadline.start(static_cast<int>(limit - clock.elapsed()));
        loop.exec();
    }
    if (m_busyLamp) m_busyLamp(false);
}

// Reads whatever document is there once the wait is over, even after a timeout. An empty result
// can mean a blank page, no body, no answer within five seconds, or HTML over the read limit.
QString BrowserSession::WaitForPage(int timeoutMs) {
    WaitForLoadEnd(timeoutMs);
    const QVariant body = Call(QStringLiteral("body"), {}, 5000);
    if (!body.isValid() || body.isNull()) {
        if (m_debugLog) m_debugLog(QStringLiteral("x Html Acquisition failure"));
        return QString();
    }
    return body.toString();
}

// One script call brings both parts, so the HTML and the text come from the same moment of the
// document. It does not wait for a load; that is up to the caller.
PageRead BrowserSession::ReadPage(bool withText) {
    PageRead r;
    const QVariant page =
        Call(QStringLiteral("page"), {{QStringLiteral("withText"), withText}}, 5000);
    // A call without an answer gives an empty list here and is told below as a failed read.
    const QVariantList parts = page.toList();
    // Told as the two reads would tell it: the HTML first, then the text.
    const QVariant html = parts.isEmpty() ? QVariant() : Bounded(parts.at(0));
    if (!html.isValid() || html.isNull()) {
        if (m_debugLog) m_debugLog(QStringLiteral("x Html Acquisition failure"));
    } else {
        r.html = html.toString();
    }
    if (withText && parts.size() > 1) {
        // Checked on its own: text over the limit leaves r.text empty but keeps the HTML already
        // stored, and HTML over the limit does not keep the text from being read.
        const QVariant text = Bounded(parts.at(1));
        if (text.isValid() && !text.isNull()) r.text = text.toString();
    }
    return r;
}

// The result says whether a document is there, not whether its load ended: a page that has a body
// but is still loading at the timeout gives true.
bool BrowserSession::WaitUntilLoaded(int timeoutMs) {
    WaitForLoadEnd(timeoutMs);
    // A yes or no from the page instead of its HTML; no document is told as WaitForPage does.
    if (Call(QStringLiteral("loaded"), {}, 5000).toBool()) return true;
    if (m_debugLog) m_debugLog(QStringLiteral("x Html Acquisition failure"));
    return false;
}

// Reads at once, without waiting for a load and without the acquisition message the other readers
// log.
QString BrowserSession::VisibleText() {
    const QVariant text = Call(QStringLiteral("text"), {}, 5000);
    return text.isValid() && !text.isNull() ? text.toString() : QString();
}

// The comparison is exact text, so address must be in the form CurrentUrl gives. One that differs
// merely by a closing slash already counts as changed and ends the wait immediately.
void BrowserSession::WaitForLocationChange(const QString& address, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (CurrentUrl() == address && clock.elapsed() < timeoutMs) {
        // One poll period; an address change ends it early.
        EventWait loop;
        QTimer tick;
        tick.setSingleShot(true);
        connect(&tick, &QTimer::timeout, &loop, &EventWait::quit);
        connect(m_page, &QWebEnginePage::urlChanged, &loop, &EventWait::quit);
        // The last period is cut to the time left: a timeout of 250 ms gives periods of 100, 100
        // and about 50.
        tick.start(static_cast<int>(std::min<qint64>(100, timeoutMs - clock.elapsed())));
        loop.exec();
    }
}

// mark is a value m_loadCount had before the action that should bring a page. With mark 3, a click
// that starts load 4 is done once the count is 4 and m_loading is false. Because the mark is older
// than the click, a load that began and ended before this call counts too.
bool BrowserSession::WaitForNewPage(quint64 mark, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    const auto done = [&] { return m_loadCount > mark && !m_loading; };
    while (!done() && clock.elapsed() < timeoutMs) {
        // Woken by the start and the end of a load, whichever comes.
        EventWait loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &loop, &EventWait::quit);
        // The session's own handler was connected to this signal first, so the flags done() reads
        // are up to date when the wait ends.
        connect(m_page, &QWebEnginePage::loadingChanged, &loop, &EventWait::quit);
        deadline.start(static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed())));
        loop.exec();
    }
    // Evaluated afresh, so a load that ended just as the time ran out still counts.
    return done();
}

// A single wait with no result: it ends on a finished load, a changed address or the timeout, and
// the caller must test for itself what happened. The start of a load alone does not end it.
void BrowserSession::WaitForActivity(int timeoutMs) {
    if (timeoutMs <= 0) return;
    EventWait loop;
    QTimer tick;
    tick.setSingleShot(true);
    tick.setTimerType(Qt::PreciseTimer);
    connect(&tick, &QTimer::timeout, &loop, &EventWait::quit);
    connect(m_page, &QWebEnginePage::loadFinished, &loop, &EventWait::quit);
    connect(m_page, &QWebEnginePage::urlChanged, &loop, &EventWait::quit);
    tick.start(timeoutMs);
    loop.exec();
}

// Runs one helper operation in the page and waits up to capMs for its answer. An invalid result
// stands for no answer as well as for one that was too large; an operation that finds no element
// usually answers null or -1.
QVariant BrowserSession::Call(const QString& op, const QVariantMap& args, int capMs) {
    QVariantMap request;
    request.insert(QStringLiteral("op"), op);
    QVariantMap inner = args;
    // The helper looks for the element in req.target, beside args and not inside it. The steps
    // operation has no such key, since each of its steps carries a target of its own.
    if (inner.contains(QStringLiteral("target")))
        request.insert(QStringLiteral("target"), inner.take(QStringLiteral("target")));
    request.insert(QStringLiteral("args"), inner);
    request.insert(QStringLiteral("limit"), kPageReadLimit);
    // The helper is a function in parentheses, so adding the argument in parentheses calls it. It
    // is sent whole each time, which means a new document needs no preparation before the first
    // call.
    const QString script =
        QLatin1String(kHelper) + QLatin1Char('(') + JsonLiteral(request) + QLatin1Char(')');

    // The answer may come after we gave up waiting: the shared state outlives this call.
    struct State {
        QVariant result;
        bool done = false;
        // Null once the call has stopped waiting; an answer arriving after that is stored and
        // wakes nobody.
        EventWait* loop = nullptr;
    };
    auto state = std::make_shared<State>();
    // Counts calls sent, including those that get no answer.
    ++m_pageCalls;
    EventWait loop;
    state->loop = &loop;
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [state](const QVariant& v) {
        state->result = v;
        state->done = true;
        if (state->loop) state->loop->quit();
    });
    // If the callback has already run, its quit came before the wait began, and exec would then
    // sit until the cap.
    if (!state->done) {
        QTimer cap;
        cap.setSingleShot(true);
        connect(&cap, &QTimer::timeout, &loop, &EventWait::quit);
        cap.start(capMs);
        loop.exec();
    }
    // The wait object lives on this stack frame. A late answer must not reach it after the return.
    state->loop = nullptr;
    // No answer in time does not mean nothing happened: the script may still run, so a false from
    // ClickElement is no proof that the click was not made.
    if (!state->done) return QVariant();
    return Bounded(state->result);
}

// Lets a normal answer through and turns the helper's { tooLarge: n } into an invalid value.
// m_loadFailed then stays set until the next load starts, even if the load itself succeeded.
QVariant BrowserSession::Bounded(const QVariant& result) {
    if (result.typeId() == QMetaType::QVariantMap &&
        result.toMap().contains(QStringLiteral("tooLarge"))) {
        // Too large to read: the page counts as failed, as one that never arrived.
        m_loadFailed = true;
        if (m_debugLog)
            m_debugLog(QStringLiteral("x Page too large to read (") +
                       QString::number(result.toMap().value(QStringLiteral("tooLarge"))
                                           .toLongLong()) +
                       QStringLiteral(" characters)"));
        return QVariant();
    }
    return result;
}

// Stamps the helper's index with the current generation: answer 7 in generation 12 becomes {12,
// 7}. The helper's -1 for "not found", a null and a missing answer all become an empty reference.
ElementRef BrowserSession::Handle(const QVariant& id) const {
    bool ok = false;
    const int i = id.toInt(&ok);
    if (!id.isValid() || id.isNull() || !ok || i < 0) return ElementRef{};
    return ElementRef{m_generation, i};
}

// Decided without a call to the page, so it tells just that the handle belongs to the current
// generation. Whether the element is still in the document is what IsValid asks.
bool BrowserSession::Usable(const ElementRef& element) const {
    return element.id >= 0 && element.generation == m_generation;
}

// The starting arguments of an operation on an element; Call lifts the target out of them again.
QVariantMap BrowserSession::Target(const ElementRef& element) const {
    return QVariantMap{{QStringLiteral("target"), element.id}};
}

// index counts from zero among the elements of that name, in document order. A negative one is
// refused before any call; one past the end comes back from the helper as not found.
ElementRef BrowserSession::FindByName(const QString& name, int index) {
    if (index < 0) return ElementRef{};
    return Handle(Call(QStringLiteral("byName"),
                       {{QStringLiteral("name"), name}, {QStringLiteral("index"), index}}));
}

ElementRef BrowserSession::FindById(const QString& id) {
    return Handle(Call(QStringLiteral("byId"), {{QStringLiteral("id"), id}}));
}

// Two calls: the first fetches the inputs' values, the second gets a handle for the matching
// position. The first match in document order wins, and without a match the second call is not
// made.
ElementRef BrowserSession::FindInputByValue(const QString& pattern) {
    // Matched here with the program's own wildcard rules, so the page only ever sees an index.
    const QStringList values = Call(QStringLiteral("inputValues"), {}).toStringList();
    for (int i = 0; i < values.size(); ++i) {
        if (LikeMatch(values.at(i), pattern))
            return Handle(Call(QStringLiteral("inputAt"), {{QStringLiteral("index"), i}}));
    }
    return ElementRef{};
}

// The pattern is held against the image's full address as the page resolved it, not against the
// src text written in the HTML.
ElementRef BrowserSession::FindImageBySrc(const QString& pattern) {
    const QStringList sources = Call(QStringLiteral("imageSrcs"), {}).toStringList();
    for (int i = 0; i < sources.size(); ++i) {
        if (LikeMatch(sources.at(i), pattern))
            return Handle(Call(QStringLiteral("imageAt"), {{QStringLiteral("index"), i}}));
    }
    return ElementRef{};
}

// Zero also stands for a page that gave no answer.
int BrowserSession::FormCount() {
    const QVariant n = Call(QStringLiteral("formCount"), {});
    return n.isValid() && !n.isNull() ? n.toInt() : 0;
}

// A position past the last form gives an empty reference, as a negative one does.
ElementRef BrowserSession::FormAt(int index) {
    if (index < 0) return ElementRef{};
    return Handle(Call(QStringLiteral("formAt"), {{QStringLiteral("index"), index}}));
}

// A plain, case-sensitive search for text anywhere in the form's resolved action address, without
// the wildcard rules used for inputs and images. The first form that fits is taken.
ElementRef BrowserSession::FindFormByAction(const QString& text) {
    return Handle(Call(QStringLiteral("formByAction"), {{QStringLiteral("text"), text}}));
}

// Sends several finders and operations as one script call, which saves a round trip for each. They
// run in the order given. Targets are fixed before sending, so an operation cannot use an element
// that a finder of the same batch is about to find; that takes a second batch.
std::vector<PageStepResult> BrowserSession::RunSteps(const std::vector<PageStep>& steps) {
    QVariantList list;
    for (const PageStep& st : steps) {
        QVariantMap m;
        // An operation on a handle of an earlier document is sent without its element.
        const int target = Usable(st.target) ? st.target.id : -1;
        switch (st.kind) {
        case PageStep::Kind::ByName:
            m = {{QStringLiteral("k"), QStringLiteral("name")},
                 {QStringLiteral("name"), st.text},
                 {QStringLiteral("index"), st.index}};
            break;
        case PageStep::Kind::ById:
            m = {{QStringLiteral("k"), QStringLiteral("id")}, {QStringLiteral("id"), st.text}};
            break;
        // Sent without the pattern: the page returns the inputs' values and handles, and the
        // choice is made below when the answer is back.
        case PageStep::Kind::InputByValue:
            m = {{QStringLiteral("k"), QStringLiteral("inputs")}};
            break;
        case PageStep::Kind::ImageBySrc:
            m = {{QStringLiteral("k"), QStringLiteral("images")}};
            break;
        case PageStep::Kind::FormByAction:
            m = {{QStringLiteral("k"), QStringLiteral("form")}, {QStringLiteral("text"), st.text}};
            break;
        case PageStep::Kind::SetValue:
            m = {{QStringLiteral("k"), QStringLiteral("set")},
                 {QStringLiteral("target"), target},
                 {QStringLiteral("text"), st.text}};
            break;
        case PageStep::Kind::SetChecked:
            m = {{QStringLiteral("k"), QStringLiteral("check")},
                 {QStringLiteral("target"), target},
                 {QStringLiteral("checked"), st.checked}};
            break;
        case PageStep::Kind::Click:
            m = {{QStringLiteral("k"), QStringLiteral("click")}, {QStringLiteral("target"), target}};
            break;
        }
        // One entry per step, in order, because answers are matched to steps by position alone.
        list.push_back(m);
    }
    // The size limit applies to the answer as a whole. If it is too large or late the list is
    // empty, though the page may have carried out the steps.
    const QVariantList answers =
        Call(QStringLiteral("steps"), {{QStringLiteral("steps"), list}}).toList();
    // Made at full size first, so the caller gets one result per step even when answers are
    // missing; those keep their defaults.
    std::vector<PageStepResult> out(steps.size());
    for (size_t i = 0; i < steps.size() && i < size_t(answers.size()); ++i) {
        const QVariant& a = answers.at(qsizetype(i));
        PageStepResult& r = out[i];
        switch (steps[i].kind) {
        case PageStep::Kind::InputByValue:
        case PageStep::Kind::ImageBySrc: {
            // Matched here with the program's own wildcard rules, as the finders do.
            const QVariantMap m = a.toMap();
            // Position k in both lists is the same element. With handles 4, 5, 6 and a pattern
            // that fits the second and third value, the result is handle 5.
            const QStringList values = m.value(QStringLiteral("values")).toStringList();
            const QVariantList handles = m.value(QStringLiteral("handles")).toList();
            for (qsizetype k = 0; k < values.size() && k < handles.size(); ++k)
                if (LikeMatch(values.at(k), steps[i].text)) {
                    r.element = Handle(handles.at(k));
                    break;
                }
            break;
        }
        case PageStep::Kind::ByName:
        case PageStep::Kind::ById:
        case PageStep::Kind::FormByAction: r.element = Handle(a); break;
        // Operations answer true or false; false includes a target from an earlier document or one
        // no longer in the page.
        default: r.done = a.toBool(); break;
        }
        // A finder that found something counts as done, so callers can test r.done for both kinds
        // of step.
        if (r.element) r.done = true;
    }
    return out;
}

// Asks the page as well, which catches an element that a script has removed while the document
// stayed the same.
bool BrowserSession::IsValid(const ElementRef& element) {
    return Usable(element) && Call(QStringLiteral("valid"), Target(element)).toBool();
}

// The helper also fires input and change events, so listeners in the page react as they would to
// typing. True means the value was assigned, not that the page kept it.
bool BrowserSession::SetValue(const ElementRef& element, const QString& text) {
    if (!Usable(element)) return false;
    QVariantMap args = Target(element);
    args.insert(QStringLiteral("text"), text);
    return Call(QStringLiteral("setValue"), args).toBool();
}

// Sets the state and fires a change event but no click; a page that listens for clicks on the box
// needs ClickElement.
bool BrowserSession::SetChecked(const ElementRef& element, bool checked) {
    if (!Usable(element)) return false;
    QVariantMap args = Target(element);
    args.insert(QStringLiteral("checked"), checked);
    return Call(QStringLiteral("setChecked"), args).toBool();
}

// The click may start a navigation, after which this handle is no longer usable. To wait for the
// resulting page, take the load count before the click and give it to WaitForNewPage.
bool BrowserSession::ClickElement(const ElementRef& element) {
    return Usable(element) && Call(QStringLiteral("click"), Target(element)).toBool();
}

// A script submit skips the form's validation and its submit event; where the page relies on them,
// click its button instead. An element that is not a form gives false.
bool BrowserSession::SubmitForm(const ElementRef& form) {
    return Usable(form) && Call(QStringLiteral("submit"), Target(form)).toBool();
}

// An empty string can mean an empty value, an element without one, or a handle that is no longer
// usable.
QString BrowserSession::ValueOf(const ElementRef& element) {
    return Usable(element) ? Call(QStringLiteral("value"), Target(element)).toString() : QString();
}

// The attribute as written in the HTML, so a relative address stays relative. A missing attribute
// gives an empty string.
QString BrowserSession::AttributeOf(const ElementRef& element, const QString& name) {
    if (!Usable(element)) return QString();
    QVariantMap args = Target(element);
    args.insert(QStringLiteral("name"), name);
    return Call(QStringLiteral("attr"), args).toString();
}

// The form's full address as the page resolved it, the same text FindFormByAction searches.
QString BrowserSession::FormAction(const ElementRef& form) {
    return Usable(form) ? Call(QStringLiteral("action"), Target(form)).toString() : QString();
}

// False also covers an unusable handle and a missing answer, so it does not prove the box is
// clear.
bool BrowserSession::IsChecked(const ElementRef& element) {
    return Usable(element) && Call(QStringLiteral("checked"), Target(element)).toBool();
}

// ---------------------------------------------------------------------------------------------

BrowserSessions::BrowserSessions(SharedCookieJar* jar, const QString& storagePath)
    : m_profile(std::make_unique<BrowserProfile>(jar, storagePath)) {
    // These three share m_profile and with it one set of cookies: a login made in one holds in the
    // others.
    MainBrowser = CreateSession();
    BiddingBrowser = CreateSession();
    TestBrowser = CreateSession();
}

BrowserSessions::~BrowserSessions() {
    m_bidPages.clear(); // before the profiles they are on
    // A page has to go before the profile it was made on, so each session is reset before its
    // account entry is removed.
    for (auto& a : m_accounts) a.second.session.reset();
    m_accounts.clear();
    // These run on m_profile, which as a member is destroyed after this body has finished.
    TestBrowser.reset();
    BiddingBrowser.reset();
    MainBrowser.reset();
}

// The caller owns the session and must destroy it before this object, whose m_profile it uses.
std::unique_ptr<BrowserSession> BrowserSessions::CreateSession(QWidget* parentWidget) {
    return std::make_unique<BrowserSession>(*m_profile, parentWidget);
}

// Finds the account or makes it on first use. Its profile gets no cookie jar and no storage path,
// so the account's logins stay apart from other accounts and from direct fetches, and are gone
// when the process ends.
BrowserSessions::Account& BrowserSessions::AccountOf(const QString& accountKey) {
    for (auto& a : m_accounts)
        if (a.first == accountKey) return a.second;
    Account account;
    account.profile = std::make_unique<BrowserProfile>(nullptr);
    account.session = std::make_unique<BrowserSession>(*account.profile);
    // Runs once for the new session, before callers can get hold of it.
    if (m_accountSetup) m_accountSetup(*account.session);
    m_accounts.emplace_back(accountKey, std::move(account));
    return m_accounts.back().second;
}

BrowserSession* BrowserSessions::AccountSession(const QString& accountKey) {
    // The session is held by pointer, so this address stays good when more accounts are added.
    return AccountOf(accountKey).session.get();
}

// Includes bid pages that are free at the moment and those on the shared profile, but not the
// three fixed browsers. The pointers are not owned.
std::vector<BrowserSession*> BrowserSessions::AccountSessions() const {
    std::vector<BrowserSession*> out;
    for (const auto& a : m_accounts) out.push_back(a.second.session.get());
    for (const auto& p : m_bidPages) out.push_back(p.page.get());
    return out;
}

// Returns the task's page for this account, else a free page of the account, else a new one. If
// task T has a page under account A and is asked for under B, A's page becomes free and T gets one
// of B's. taskKey must not be empty, since an empty key is what marks a page as free.
BrowserSession* BrowserSessions::BidPage(const QString& accountKey, const QString& taskKey) {
    for (auto& p : m_bidPages)
        if (p.taskKey == taskKey && p.accountKey == accountKey) return p.page.get();
    // The task's bid moved to another account: its old page is let go.
    ReleaseBidPage(taskKey);
    // A page an earlier bid of the account let go is taken again: its engine process is
    // already running, where a new page would start one.
    for (auto& p : m_bidPages) {
        // The account must match because a page cannot change its profile, and with it its
        // cookies. The page still shows the earlier bid's document until the next navigation.
        if (p.taskKey.isEmpty() && p.accountKey == accountKey) {
            p.taskKey = taskKey;
            return p.page.get();
        }
    }
    // An empty account key means the shared profile. Any other key makes the account first if
    // needed, together with its own session.
    BrowserProfile& profile = accountKey.isEmpty() ? *m_profile : *AccountOf(accountKey).profile;
    BidPageEntry entry{taskKey, accountKey, std::make_unique<BrowserSession>(profile)};
    // A bid page is read, never looked at: its pictures are not fetched. Bids at once share
    // the browser's few connections to a site, and a picture request takes a turn as long as
    // a page's. (The elements stay, with their addresses, for the finders.)
    entry.page->Page()->settings()->setAttribute(QWebEngineSettings::AutoLoadImages, false);
    // Once per page, when it is made; a page taken again keeps the setup it has.
    if (m_accountSetup) m_accountSetup(*entry.page);
    m_bidPages.push_back(std::move(entry));
    return m_bidPages.back().page.get();
}

// Only the key is cleared: the page keeps running with its document and stays in the list until
// the destructor, so the pool never shrinks before then.
void BrowserSessions::ReleaseBidPage(const QString& taskKey) {
    if (taskKey.isEmpty()) return;
    for (auto& p : m_bidPages)
        if (p.taskKey == taskKey) p.taskKey.clear(); // free for the account's next bid
}

// Counts pages in use, not pages kept: with five made and two released the result is 3.
int BrowserSessions::BidPageCount() const {
    return int(std::count_if(m_bidPages.begin(), m_bidPages.end(),
                             [](const BidPageEntry& p) { return !p.taskKey.isEmpty(); }));
}

} // namespace qv
