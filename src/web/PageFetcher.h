#pragma once
// Browser-less downloads (item pages, the remaining-time service, web-API answers, images),
// the conversion of downloaded bytes to text, the user-agent string of direct fetches, and the
// browser-engine values the options control.
//
// Cookies: the fetchers and the embedded browser share one SharedCookieJar (owned by the
// program's context). The browser side feeds every cookie its profile stores into the jar and
// takes every cookie a fetch receives, so that a login made in the browser holds for fetches
// and the other way round.
#include <QByteArray>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {


// The most a single fetch takes in. Past it the transfer is aborted at once (a Content-Length
// that announces more is refused before any of the body is read), nothing is kept and the
// fetch counts as failed, so no answer can make the program's memory grow with it.
// Item, bid and list pages of both sites are well under 1 MiB; 8 MiB leaves room for a page
// with a long description and its markup.
inline constexpr qint64 kPageByteLimit = 8LL * 1024 * 1024;
// The web services (item service, item-code search) and the remaining-time service answer a
// few KiB of XML or a number; 2 MiB is far beyond any real answer.
inline constexpr qint64 kServiceByteLimit = 2LL * 1024 * 1024;

// The one cookie store of the process on the network side.
class SharedCookieJar final : public QNetworkCookieJar {
    Q_OBJECT
public:
    explicit SharedCookieJar(QObject* parent = nullptr);

    // Cookies that came from the browser: stored without announcing them back.
    void InsertFromBrowser(const QNetworkCookie& cookie, const QUrl& origin = QUrl());
    void RemoveFromBrowser(const QNetworkCookie& cookie);
    QList<QNetworkCookie> AllCookies() const { return allCookies(); }

    // QNetworkCookieJar: cookies that arrive with fetched answers are announced.
    // (An expired cookie announced this way makes the browser delete its copy.)
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;

Q_SIGNALS:
    // A cookie received by a fetch, for the browser's store. `origin` is the address the
    // answer came from.
    void CookieFromFetch(const QNetworkCookie& cookie, const QUrl& origin);

private:
    bool m_fromBrowser = false;
};

// "PROXY" setting value -> proxy. Empty, or beginning with "*", means a direct connection;
// otherwise "host:port" (a missing or invalid port means 80).
QNetworkProxy ProxyFromSetting(const QString& value);

// The save-file rule: path and base name cut to 128 characters, then "." and the extension.
QString SaveFileName(const QString& saveFile);

// Converts downloaded bytes of any Japanese encoding to text, in this process, as the
// "nkf -s" filter followed by a Shift_JIS read gives it (JapaneseBytesToText of util/Codec.h):
// the text ends at its first zero character; empty input gives the empty string.
QString BytesToText(const QByteArray& bytes);

class PageFetcher final : public QObject {
    Q_OBJECT
public:
    // jar may be null (no cookies kept); it is shared, never owned.
    explicit PageFetcher(SharedCookieJar* jar = nullptr, QObject* parent = nullptr);
    ~PageFetcher() override;

    // The "PROXY" setting value (see ProxyFromSetting).
    void SetProxySetting(const QString& value);
    QNetworkProxy Proxy() const { return m_proxy; }
    void SetUserAgent(const QString& userAgent) { m_userAgent = userAgent; }
    const QString& UserAgent() const { return m_userAgent; }
    // Shows or hides the hourglass pointer (set by the window; nothing by default).
    void SetHourglassHandler(std::function<void(bool)> handler) {
        m_hourglass = std::move(handler);
    }

    // A request of this fetcher is running (a nested call made while it waits is refused).
    bool IsBusy() const { return m_busy; }

    // Fetches the body. Empty on any error, on time-out, for an answer of more than maxBytes,
    // or at once while busy. With at least one byte and a save file, the bytes are also
    // written to SaveFileName(saveFile).
    QByteArray Download(const QString& url, const QString& saveFile, bool showHourglass,
                        int timeoutSeconds, qint64 maxBytes = kPageByteLimit);
    // As Download; elapsedMs receives the time of the request whether it succeeded or not.
    QByteArray DownloadTimed(const QString& url, const QString& saveFile, bool showHourglass,
                             int timeoutSeconds, qint64* elapsedMs,
                             qint64 maxBytes = kPageByteLimit);
    // Never from a cache, with the user agent; empty when more than timeLimitMs pass before the
    // whole body has arrived, or when the answer is larger than maxBytes.
    QByteArray DownloadDirect(const QString& url, const QString& saveFile, int timeLimitMs,
                              qint64 maxBytes = kPageByteLimit);

    // The last fetch was stopped because its answer was larger than its limit.
    bool LastOverLimit() const { return m_lastOverLimit; }

private:
    enum class Mode { Standard, Direct };
    QByteArray Fetch(const QString& url, const QString& saveFile, Mode mode, qint64 limitMs,
                     bool showHourglass, qint64 maxBytes);

    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
    QNetworkProxy m_proxy{QNetworkProxy::NoProxy};
    QString m_userAgent;
    std::function<void(bool)> m_hourglass;
    bool m_busy = false;
    bool m_lastOverLimit = false;
};

// The major version of the browser engine from its version text: the part before the first
// "."; a non-numeric value counts as 6.
int IeMajorVersion(const QString& engineVersion);

// The user-agent string of direct fetches for an engine major version. "###" of the template
// is the operating system's "major.minor"; the post-platform value names (PostPlatformNames in
// app/BrowserEngineSetup.h reads them from the registry) are inserted before the closing ")".
QString UserAgentString(int ieMajorVersion, const QString& osVersion,
                        const QStringList& postPlatformNames = {});

// The browser-engine values of section "OPTION".
struct BrowserEngineOptions {
    bool browserModeAuto = true; // "BROWSER MODE AUTO"
    int browserMode = 8;         // "BROWSER MODE"
    bool documentModeAuto = true;
    int documentMode = 8;
    int maxConnections = 6; // "MAX CONNECTIONS"
};

// The values read (or written) by ConfigureBrowserEngine; 0 for a value that was absent and
// not written.
struct BrowserEngineValues {
    quint32 browserEmulation = 0;
    quint32 documentCompatibleMode = 0;
    quint32 maxConnectionsPerServer = 0;
    quint32 maxConnectionsPer10Server = 0;
};

// The values ConfigureBrowserEngine aims at for an engine version and the options.
BrowserEngineValues BrowserEngineTargets(int ieMajorVersion, const BrowserEngineOptions& options);

} // namespace qv
