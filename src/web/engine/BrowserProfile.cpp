#include "web/engine/BrowserProfile.h"

#include "web/PageFetcher.h"

#include <QNetworkProxy>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace qv {

namespace {

// Beyond this many page processes, pages of one site share one: bids prepared ahead keep a page
// each, and a process of its own for each of a hundred such pages would take a desktop's memory.
// Set once, before the engine starts with the first profile (unless the user's own engine flags
// set it).
void LimitPageProcesses() {
    static bool set = false;
    if (set) return;
    set = true;
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (flags.contains("--renderer-process-limit")) return;
    if (!flags.isEmpty()) flags += ' ';
    flags += "--renderer-process-limit=" + QByteArray::number(BrowserProfile::kPageProcessLimit);
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
}

} // namespace

BrowserProfile::BrowserProfile(SharedCookieJar* jar, const QString& storagePath, QObject* parent)
    : QObject(parent), m_jar(jar) {
    LimitPageProcesses();
    if (storagePath.isEmpty()) {
        m_profile = new QWebEngineProfile(this);
    } else {
        m_profile = new QWebEngineProfile(QStringLiteral("Quorvin"), this);
        m_profile->setPersistentStoragePath(storagePath);
        m_profile->setCachePath(storagePath + QStringLiteral("/Cache"));
        m_profile->setPersistentCookiesPolicy(QWebEngineProfile::AllowPersistentCookies);
    }
    if (!m_jar) return;
    QWebEngineCookieStore* store = m_profile->cookieStore();
    connect(store, &QWebEngineCookieStore::cookieAdded, m_jar,
            [this](const QNetworkCookie& c) { m_jar->InsertFromBrowser(c); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, m_jar,
            [this](const QNetworkCookie& c) { m_jar->RemoveFromBrowser(c); });
    connect(m_jar, &SharedCookieJar::CookieFromFetch, store,
            [store](const QNetworkCookie& c, const QUrl& origin) { store->setCookie(c, origin); });
    // Cookies kept from earlier runs reach the jar as cookieAdded.
    store->loadAllCookies();
}

BrowserProfile::~BrowserProfile() = default;

QString BrowserProfile::EngineVersion() {
    return QString::fromLatin1(qWebEngineChromiumVersion());
}

void BrowserProfile::ApplyProxySetting(const QString& value) {
    QNetworkProxy::setApplicationProxy(ProxyFromSetting(value));
}

} // namespace qv
