#include "web/PageFetcher.h"

#include "util/AtomicWrite.h"
#include "util/Codec.h"

#include <QElapsedTimer>
#include "util/Fiber.h"
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <algorithm>

namespace qv {

// ---------------------------------------------------------------------------------------------
// SharedCookieJar

SharedCookieJar::SharedCookieJar(QObject* parent) : QNetworkCookieJar(parent) {}

// Uses insertCookie rather than setCookiesFromUrl, which emits CookieFromFetch, so a cookie from
// the browser is not sent back to it. A cookie without a domain gets the origin's host.
void SharedCookieJar::InsertFromBrowser(const QNetworkCookie& cookie, const QUrl& origin) {
    QNetworkCookie c = cookie;
    if (c.domain().isEmpty() && origin.isValid()) c.setDomain(origin.host());
    if (c.path().isEmpty()) c.setPath(QStringLiteral("/"));
    insertCookie(c);
}

// May remove several cookies: an empty path matches every path, and ".example.com" and
// "example.com" count as the same domain.
void SharedCookieJar::RemoveFromBrowser(const QNetworkCookie& cookie) {
    m_fromBrowser = true;
    // The browser may report the domain with or without the leading dot of a domain cookie.
    const QList<QNetworkCookie> all = allCookies();
    for (const QNetworkCookie& c : all) {
        if (c.name() == cookie.name() &&
            c.path() == (cookie.path().isEmpty() ? c.path() : cookie.path()) &&
            (c.domain() == cookie.domain() ||
             c.domain().mid(c.domain().startsWith(QLatin1Char('.')) ? 1 : 0) ==
                 cookie.domain().mid(cookie.domain().startsWith(QLatin1Char('.')) ? 1 : 0))) {
            QNetworkCookieJar::deleteCookie(c);
        }
    }
    m_fromBrowser = false;
}

bool SharedCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    const bool added = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    if (!m_fromBrowser) {
        // The signal goes out for each cookie whatever the base class returned, so an expired
        // cookie, which makes the jar drop its entry, is announced too.
        for (const QNetworkCookie& c : cookies)
            Q_EMIT CookieFromFetch(c, url);
    }
    return added;
}

// ---------------------------------------------------------------------------------------------
// Free functions

QNetworkProxy ProxyFromSetting(const QString& value) {
    QString v = value.trimmed();
    if (v.isEmpty() || v.startsWith(QLatin1Char('*'))) return QNetworkProxy(QNetworkProxy::NoProxy);
    const int scheme = v.indexOf(QStringLiteral("://"));
    if (scheme >= 0) v = v.mid(scheme + 3);
    while (v.endsWith(QLatin1Char('/')))
        v.chop(1);
    QString host = v;
    quint16 port = 80;
    const int colon = v.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = v.left(colon);
        bool ok = false;
        const uint p = v.mid(colon + 1).toUInt(&ok);
        if (ok && p > 0 && p < 65536) port = static_cast<quint16>(p);
    }
    if (host.isEmpty()) return QNetworkProxy(QNetworkProxy::NoProxy);
    return QNetworkProxy(QNetworkProxy::HttpProxy, host, port);
}

// The limit of 128 characters covers folder and base name together; the extension is put back
// whole afterwards. A path of 140 characters ending in ".html" is cut from 135 to 128 and ends up
// 133 long.
QString SaveFileName(const QString& saveFile) {
    const QString ext = QFileInfo(saveFile).suffix();
    const QString pathAndBase =
        ext.isEmpty() ? saveFile : saveFile.left(saveFile.size() - ext.size() - 1);
    const QString cut = pathAndBase.left(128);
    // A name without extension gets no trailing dot.
    return ext.isEmpty() ? cut : cut + QLatin1Char('.') + ext;
}

QString BytesToText(const QByteArray& bytes) {
    // In this process: a page read never waits for a converter program to start.
    return JapaneseBytesToText(bytes);
}

// "8.0.6001" gives 8; a text that does not start with a whole number before the first point gives
// 6.
int IeMajorVersion(const QString& engineVersion) {
    bool ok = false;
    const int major = engineVersion.section(QLatin1Char('.'), 0, 0).trimmed().toInt(&ok);
    return ok ? major : 6;
}

QString UserAgentString(int ieMajorVersion, const QString& osVersion,
                        const QStringList& postPlatformNames) {
    QString ua;
    switch (ieMajorVersion) {
    case 6:
        ua = QStringLiteral("Mozilla/4.0 (compatible; MSIE 6.0; Windows NT ###)");
        break;
    case 7:
        ua = QStringLiteral("Mozilla/4.0 (compatible; MSIE 7.0; Windows NT ###)");
        break;
    case 9:
        ua = QStringLiteral("Mozilla/5.0 (compatible; MSIE 9.0; Windows NT ###; Trident/5.0)");
        break;
    case 10:
        ua = QStringLiteral("Mozilla/5.0 (compatible; MSIE 10.0; Windows NT ###; Trident/6.0)");
        break;
    default:
        ua = QStringLiteral("Mozilla/4.0 (compatible; MSIE 8.0; Windows NT ###)");
        break;
    }
    ua.replace(QStringLiteral("###"), osVersion);
    if (postPlatformNames.isEmpty()) return ua;
    const int close = ua.lastIndexOf(QLatin1Char(')'));
    if (close >= 0)
        ua.insert(close, QStringLiteral("; ") + postPlatformNames.join(QStringLiteral("; ")));
    return ua;
}

namespace {

quint32 EngineDefault(int ieMajorVersion, quint32 unit) {
    switch (ieMajorVersion) {
    case 7:
    case 9:
    case 10:
    case 11:
        return static_cast<quint32>(ieMajorVersion) * unit;
    default:
        return 8 * unit;
    }
}

// The engine's own default is the ceiling: with version 9 and unit 1000, mode 10 gives 9000 and
// mode 8 gives 8000. Multiplying in 64 bits keeps a large mode from overflowing, and a negative
// one becomes 0.
quint32 ModeValue(int mode, quint32 unit, quint32 engineDefault) {
    const qint64 wanted = std::max<qint64>(0, static_cast<qint64>(mode) * unit);
    return static_cast<quint32>(std::min<qint64>(wanted, engineDefault));
}

} // namespace

BrowserEngineValues BrowserEngineTargets(int ieMajorVersion, const BrowserEngineOptions& options) {
    const int browserMode = options.browserModeAuto ? ieMajorVersion : options.browserMode;
    const int documentMode = options.documentModeAuto ? ieMajorVersion : options.documentMode;
    BrowserEngineValues v;
    v.browserEmulation = ModeValue(browserMode, 1000, EngineDefault(ieMajorVersion, 1000));
    v.documentCompatibleMode = ModeValue(documentMode, 10000, EngineDefault(ieMajorVersion, 10000));
    v.maxConnectionsPerServer = static_cast<quint32>(std::max(0, options.maxConnections));
    v.maxConnectionsPer10Server = v.maxConnectionsPerServer;
    return v;
}

// ---------------------------------------------------------------------------------------------
// PageFetcher

namespace {
constexpr qint64 kReadAheadBytes = 256 * 1024;
} // namespace

PageFetcher::PageFetcher(SharedCookieJar* jar, QObject* parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)) {
    if (jar) {
        // The jar is shared by several managers: keep its owner.
        QObject* owner = jar->parent();
        // This call makes the manager the jar's parent. The owner has to be put back afterwards,
        // or destroying one fetcher would delete the jar the others still use.
        m_manager->setCookieJar(jar);
        jar->setParent(owner);
    }
    // Redirects are followed, except from https to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

PageFetcher::~PageFetcher() {
    if (m_reply) m_reply->abort();
    // A shared jar kept its own owner in the constructor, so the manager does not delete it;
    // the manager's own default jar is its child and goes with it.
}

// Takes effect with the next fetch, since Fetch hands the proxy to the manager when it starts.
void PageFetcher::SetProxySetting(const QString& value) {
    m_proxy = ProxyFromSetting(value);
}

QByteArray PageFetcher::Download(const QString& url, const QString& saveFile, bool showHourglass,
                                 int timeoutSeconds, qint64 maxBytes) {
    // A time-out of 0 or less would let a stalled server hold the fetcher for ever.
    const qint64 limit = timeoutSeconds > 0 ? qint64(timeoutSeconds) * 1000 : 60000;
    return Fetch(url, saveFile, Mode::Standard, limit, showHourglass, maxBytes);
}

QByteArray PageFetcher::DownloadTimed(const QString& url, const QString& saveFile,
                                      bool showHourglass, int timeoutSeconds, qint64* elapsedMs,
                                      qint64 maxBytes) {
    QElapsedTimer timer;
    timer.start();
    QByteArray bytes = Download(url, saveFile, showHourglass, timeoutSeconds, maxBytes);
    if (elapsedMs) *elapsedMs = timer.elapsed();
    return bytes;
}

QByteArray PageFetcher::DownloadDirect(const QString& url, const QString& saveFile,
                                       int timeLimitMs, qint64 maxBytes) {
    return Fetch(url, saveFile, Mode::Direct, std::max(0, timeLimitMs), false, maxBytes);
}

QByteArray PageFetcher::Fetch(const QString& url, const QString& saveFile, Mode mode,
                              qint64 limitMs, bool showHourglass, qint64 maxBytes) {
    if (m_busy) return QByteArray(); // refused: says nothing about the running fetch's answer
    m_lastOverLimit = false;
    if (url.trimmed().isEmpty()) return QByteArray();
    const QUrl address(url.trimmed());
    const QString scheme = address.scheme().toLower();
    if (!address.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QByteArray();

    m_busy = true;
    if (m_reply) {
        m_reply->abort();
        m_reply->deleteLater();
    }
    m_manager->setProxy(m_proxy);

    QNetworkRequest request(address);
    if (!m_userAgent.isEmpty()) request.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    if (mode == Mode::Direct) {
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                             QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // Tells caches on the way (a proxy) to go to the site as well.
        request.setRawHeader("Cache-Control", "no-cache");
        request.setRawHeader("Pragma", "no-cache");
    }

    if (showHourglass && m_hourglass) m_hourglass(true);

    QNetworkReply* reply = m_manager->get(request);
    m_reply = reply;
    // Qt's own buffer holds at most this much between two reads, so the connection is not
    // read far ahead of the count below.
    reply->setReadBufferSize(kReadAheadBytes);
    const qint64 maxBody = std::max<qint64>(0, maxBytes);
    QByteArray buffer;
    bool overTime = false;
    bool overLimit = false;
    EventWait loop;
    QElapsedTimer clock;
    clock.start();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    // One extra millisecond so that "more than the limit" has passed when it fires.
    deadline.start(static_cast<int>(std::min<qint64>(limitMs + 1, INT_MAX)));
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        overTime = true;
        loop.quit();
    });
    const auto stopOverLimit = [&] {
        overLimit = true;
        buffer.clear();
        buffer.squeeze();
        loop.quit();
    };
    // An answer that announces more than the limit is refused before its body is read.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!overLimit && length.isValid() && length.toLongLong() > maxBody) stopOverLimit();
    });
    // The running count holds whatever the header said (or when there is none).
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        if (overLimit || overTime) return;
        if (buffer.size() + reply->bytesAvailable() > maxBody) {
            stopOverLimit();
            return;
        }
        buffer += reply->readAll();
        if (mode == Mode::Direct && clock.elapsed() > limitMs) {
            overTime = true;
            loop.quit();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &EventWait::quit);
    if (!reply->isFinished()) loop.exec();

    QByteArray result;
    if (!overTime && !overLimit && reply->isFinished()) {
        if (buffer.size() + reply->bytesAvailable() > maxBody) {
            overLimit = true;
        } else {
            buffer += reply->readAll();
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && status < 400) result = buffer;
        }
    }
    // Stop the transfer: an aborted reply reads nothing more from the connection.
    QObject::disconnect(reply, nullptr, &loop, nullptr);
    if (!reply->isFinished()) reply->abort();
    reply->deleteLater();
    m_reply = nullptr;
    m_lastOverLimit = overLimit;

    if (showHourglass && m_hourglass) m_hourglass(false);
    m_busy = false;

    if (!result.isEmpty() && !saveFile.isEmpty())
        WriteFileAtomically(SaveFileName(saveFile), result);
    return result;
}

} // namespace qv
