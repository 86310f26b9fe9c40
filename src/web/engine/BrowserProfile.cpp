/*
 * Builds the process's Qt WebEngine profile, either in memory or backed by a folder, and joins its
 * cookie store to the jar that direct fetches use. Cookies the engine adds or removes are carried
 * into the jar, and cookies the jar announces from a fetch are set in the store. The connections
 * are made before the stored cookies are loaded, so that none of them is missed.
 */
#include "web/engine/BrowserProfile.h"

#include "web/PageFetcher.h"

#include <QNetworkProxy>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>
#include <QtWebEngineCore/qtwebenginecoreglobal.h>

namespace qv {

BrowserProfile::BrowserProfile(SharedCookieJar* jar, const QString& storagePath, QObject* parent)
    : QObject(parent), m_jar(jar) {
    if (storagePath.isEmpty()) {
        m_profile = new QWebEngineProfile(this);
    } else {
        // Only a profile with a name can keep data on disk; the constructor without one above
        // gives an off-the-record profile.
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
