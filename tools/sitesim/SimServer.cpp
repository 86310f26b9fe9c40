#include "SimServer.h"

#include <QJsonDocument>
#include <algorithm>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <sys/socket.h>

#include "SimSites.h"
#include "SimTestPages.h"

namespace qv::sim {

namespace {

// One client connection: reads requests one at a time (pipelined requests wait in the
// bounded buffer), answers them, and closes when idle.
class SimConnection : public QObject {
public:
    // The server is the parent, so it owns the connection. ConnectionOpened here is paired with
    // ConnectionClosed in the destructor, whichever way the connection ends.
    SimConnection(QTcpSocket* socket, SimServer* server)
        : QObject(server), m_socket(socket), m_server(server) {
        m_server->ConnectionOpened();
        // A pending socket belongs to the QTcpServer at first; taking it over makes it end
        // together with this object.
        socket->setParent(this);
        // Runs from the start of the connection or from the last kept-alive answer. Arriving bytes
        // do not restart it, so a request has to be complete within one interval.
        m_idle.setSingleShot(true);
        m_idle.setInterval(server->Limits().idleTimeoutMs);
        connect(&m_idle, &QTimer::timeout, this, [this] { Close(); });
        connect(socket, &QTcpSocket::readyRead, this, [this] { OnReadyRead(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] { Close(); });
        m_idle.start();
    }
    ~SimConnection() override { m_server->ConnectionClosed(); }

private:
    // May be reached from the timer, the socket or a hang, so a second call does nothing. The
    // signals are cut before abort(), which can itself emit disconnected. Deletion is deferred
    // because the call may come from inside one of the socket's own signals.
    void Close() {
        if (m_closed) return;
        m_closed = true;
        m_idle.stop();
        m_socket->disconnect(this);
        m_socket->abort();
        deleteLater();
    }

    void OnReadyRead() {
        if (m_closed) return;
        const SimLimits& lim = m_server->Limits();
        m_buffer.append(m_socket->readAll());
        // While an answer is pending nothing takes bytes out of the buffer, so its growth is
        // bounded here. When not busy, TryProcess applies the limits itself.
        if (m_busy && m_buffer.size() > lim.maxHeaderBytes + lim.maxBodyBytes) {
            // A client that sends far more than one request may hold while it waits is cut off.
            Close();
            return;
        }
        if (!m_busy) TryProcess();
    }

    // The failed request stays in the buffer and the start of a next one is not known, so the
    // connection always ends after the answer.
    void Fail(int status, const QByteArray& text) {
        SimResponse r = SimResponse::Text(text + "\n", "text/plain; charset=UTF-8", status);
        r.closeAfter = true;
        Write(r, false);
    }

    void TryProcess() {
        // Goes on to the next buffered request after each immediate answer. A delayed answer sets
        // m_busy and a closing one sets m_closed, and either ends the loop.
        while (!m_busy && !m_closed) {
            const SimLimits& lim = m_server->Limits();
            const qsizetype end = m_buffer.indexOf("\r\n\r\n");
            if (end < 0) {
                // Without this check a client that never sends the blank line could grow the
                // buffer without limit.
                if (m_buffer.size() > lim.maxHeaderBytes) Fail(431, "request header too large");
                return;
            }
            if (end > lim.maxHeaderBytes) {
                Fail(431, "request header too large");
                return;
            }
            // Splitting at the line feed leaves a carriage return at the end of each line, which
            // trimmed() removes.
            const QList<QByteArray> lines = m_buffer.left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            if (first.size() != 3 || !first[2].startsWith("HTTP/1.")) {
                Fail(400, "bad request line");
                return;
            }
            SimRequest req;
            req.method = QString::fromLatin1(first[0]);
            req.target = first[1];
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const QByteArray line = lines[i].trimmed();
                const qsizetype colon = line.indexOf(':');
                if (colon <= 0) continue;
                req.headers.append(
                    {line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
            }
            // Only Content-Length is used to find the end of a body, so chunk data would otherwise
            // be read as the next request.
            if (!req.Header("transfer-encoding").isEmpty()) {
                Fail(501, "chunked request bodies are not supported");
                return;
            }
            bool ok = true;
            const QByteArray lengthText = req.Header("content-length");
            // Without the header the length is 0 and ok stays true. Text that is no number clears
            // ok, and a negative number is caught by the next test.
            const qint64 length = lengthText.isEmpty() ? 0 : lengthText.toLongLong(&ok);
            if (!ok || length < 0) {
                Fail(400, "bad Content-Length");
                return;
            }
            if (length > lim.maxBodyBytes) {
                Fail(413, "request body too large");
                return;
            }
            // Nothing has been removed yet, so the header is simply parsed again when more data
            // arrives. With the blank line at offset 100 and a length of 20, the request is
            // complete at 124 bytes.
            if (m_buffer.size() < end + 4 + length) return; // wait for the rest of the body
            req.body = m_buffer.mid(end + 4, length);
            // Removes exactly this request; whatever follows is the start of a pipelined one.
            m_buffer.remove(0, end + 4 + length);

            const QByteArray connection = req.Header("connection").toLower();
            // HTTP/1.0 connections close unless the client asks to keep them, while HTTP/1.1
            // connections stay open unless it asks to close.
            if (first[2] == "HTTP/1.0")
                req.keepAlive = connection.contains("keep-alive");
            else
                req.keepAlive = !connection.contains("close");

            // Tested before ParseTarget, which would refuse a target such as host.test:443 with
            // 400 instead of 501.
            if (req.method == u"CONNECT") {
                // Everything the simulator serves is plain HTTP.
                SimResponse r = SimResponse::Text("tunnelling is not supported\n",
                                                  "text/plain; charset=UTF-8", 501);
                r.closeAfter = true;
                Write(r, false);
                return;
            }
            if (!ParseTarget(req)) {
                Fail(400, "bad request target");
                return;
            }
            req.received = QDateTime::currentDateTime();
            Dispatch(req);
        }
    }

    bool ParseTarget(SimRequest& req) {
        QByteArray pathAndQuery;
        if (req.target.startsWith("http://") || req.target.startsWith("https://")) {
            const QUrl url = QUrl::fromEncoded(req.target);
            if (!url.isValid() || url.host().isEmpty()) return false;
            req.proxied = true;
            req.host = url.host().toLower();
            req.port = url.port(url.scheme() == u"https" ? 443 : 80);
            // The search starts after the "//" of the scheme, so it finds the slash that begins
            // the path.
            const qsizetype start = req.target.indexOf('/', req.target.indexOf("//") + 2);
            pathAndQuery = start < 0 ? QByteArray("/") : req.target.mid(start);
        } else if (req.target.startsWith('/')) {
            pathAndQuery = req.target;
            QByteArray host = req.Header("host");
            int port = 80;
            const qsizetype colon = host.lastIndexOf(':');
            // The last colon separates the port, as in [::1]:8080. A host ending in a bracket is
            // an IPv6 address without a port, and its colons must stay.
            if (colon > 0 && !host.endsWith(']')) {
                port = host.mid(colon + 1).toInt();
                host.truncate(colon);
            }
            req.host = QString::fromLatin1(host).toLower();
            req.port = port;
        } else if (req.target == "*") {
            pathAndQuery = "/";
        } else {
            return false;
        }
        const qsizetype hash = pathAndQuery.indexOf('#');
        if (hash >= 0) pathAndQuery.truncate(hash);
        // Only the first question mark separates: /a?b?c gives path /a and query b?c.
        const qsizetype q = pathAndQuery.indexOf('?');
        req.path = q < 0 ? pathAndQuery : pathAndQuery.left(q);
        req.query = q < 0 ? QByteArray() : pathAndQuery.mid(q + 1);
        return true;
    }

    // An immediate answer is written here and the loop in TryProcess continues. A delayed or
    // hanging one goes through a timer, with m_busy holding back later requests so that answers
    // keep the order of the requests.
    void Dispatch(const SimRequest& req) {
        SimResponse r = m_server->Handle(req);
        const bool keepAlive = req.keepAlive && !r.closeAfter;
        const bool head = req.method == u"HEAD";
        if (r.delayMs > 0 || r.hang) {
            m_busy = true;
            // The idle limit must not cut off an answer that is delayed for longer than it.
            m_idle.stop();
            // The response is captured by value because the local one is gone when the timer
            // fires. With this object as context, the timer does nothing once the connection is
            // deleted.
            QTimer::singleShot(std::max(0, r.delayMs), this, [this, r, keepAlive, head] {
                if (m_closed) return;
                if (r.hang) {
                    StartHang(r);
                    return;
                }
                m_busy = false;
                Write(r, keepAlive, head);
                // Requests that arrived during the delay are already in the buffer, and no further
                // readyRead need come for them.
                if (!m_closed) TryProcess();
            });
            return;
        }
        Write(r, keepAlive, head);
    }

    static QByteArray HeaderBlock(const SimResponse& r, qint64 length, bool keepAlive) {
        QByteArray out =
            "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + ReasonPhrase(r.status) + "\r\n";
        out += "Server: sitesim\r\n";
        if (!r.contentType.isEmpty()) out += "Content-Type: " + r.contentType + "\r\n";
        if (r.statedLength >= 0)
            out += "Content-Length: " + QByteArray::number(r.statedLength) + "\r\n";
        else if (r.framing == SimResponse::Framing::Length)
            out += "Content-Length: " + QByteArray::number(length) + "\r\n";
        if (r.framing == SimResponse::Framing::Chunked) out += "Transfer-Encoding: chunked\r\n";
        out += "Cache-Control: no-cache\r\n";
        out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
        for (const auto& [n, v] : r.headers)
            out += n + ": " + v + "\r\n";
        out += "\r\n";
        return out;
    }

    // Ends the connection with a reset (RST) instead of an orderly close.
    void ResetConnection() {
        if (m_closed) return;
        m_closed = true;
        m_idle.stop();
        m_socket->disconnect(this);
        const qintptr fd = m_socket->socketDescriptor();
        if (fd >= 0) {
            const linger hard{1, 0};
            ::setsockopt(int(fd), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        }
        m_socket->abort();
        deleteLater();
    }

    // Headers for the whole body, then half of it; then a reset or a clean close.
    void WriteHalf(const SimResponse& r, bool reset) {
        m_socket->write(HeaderBlock(r, r.body.size(), false));
        m_socket->write(r.body.left(r.body.size() / 2));
        m_socket->flush();
        if (reset) {
            // Once the half has gone out, the reset follows.
            const auto resetWhenSent = [this] {
                if (m_socket->bytesToWrite() == 0) ResetConnection();
            };
            connect(m_socket, &QTcpSocket::bytesWritten, this, resetWhenSent);
            QTimer::singleShot(200, this, [this] { ResetConnection(); });
            m_busy = true;
            m_idle.stop();
            return;
        }
        FinishClose();
    }

    // Closes once everything written has gone out (the socket then ends this object); a peer
    // that never takes the rest is cut off after the idle time.
    void FinishClose() {
        m_closed = true;
        m_idle.stop();
        m_socket->disconnect(this);
        connect(m_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
        QTimer::singleShot(m_server->Limits().idleTimeoutMs, this, [this] {
            m_socket->abort();
            deleteLater();
        });
        m_socket->disconnectFromHost();
    }

    // The padded answer: the body up to "</body>", the padding in chunks as the client takes
    // them (never more than a few chunks buffered), then the rest of the body.
    void StartPadded(const SimResponse& r, bool keepAlive) {
        qsizetype at = r.body.lastIndexOf("</body>");
        if (at < 0) at = r.body.size();
        m_socket->write(HeaderBlock(r, r.body.size() + r.padBytes, keepAlive));
        m_socket->write(r.body.left(at));
        m_padTotal = r.padBytes;
        m_padSent = 0;
        m_padTail = r.body.mid(at);
        m_padKeepAlive = keepAlive;
        m_busy = true;
        m_pump = connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { PumpPadding(); });
        PumpPadding();
    }

    void PumpPadding() {
        if (m_closed) return;
        constexpr qint64 kChunk = 64 * 1024;
        constexpr qint64 kBuffered = 4 * kChunk;
        static const QByteArray filler = [] {
            QByteArray b(kChunk, 'x');
            for (qsizetype i = 99; i < b.size(); i += 100) b[i] = '\n';
            return b;
        }();
        // A client that stops reading is cut off after the idle time.
        m_idle.start();
        while (m_padSent < m_padTotal && m_socket->bytesToWrite() < kBuffered) {
            const qint64 n = std::min(kChunk, m_padTotal - m_padSent);
            QByteArray chunk = filler.left(n);
            // The padding is one comment: "<!--" at its start, "-->" at its end.
            for (qint64 pos = m_padSent; pos < std::min<qint64>(4, m_padSent + n); ++pos)
                chunk[pos - m_padSent] = "<!--"[pos];
            for (qint64 pos = std::max(m_padSent, m_padTotal - 3); pos < m_padSent + n; ++pos)
                chunk[pos - m_padSent] = "-->"[pos - (m_padTotal - 3)];
            m_socket->write(chunk);
            m_padSent += n;
        }
        if (m_padSent < m_padTotal) return;
        disconnect(m_pump);
        m_socket->write(m_padTail);
        m_padTail.clear();
        m_busy = false;
        if (!m_padKeepAlive) {
            FinishClose();
            return;
        }
        m_idle.start();
        TryProcess();
    }

    void Write(const SimResponse& r, bool keepAliveAsked, bool head = false) {
        // Without a length the end of the connection is the end of the body.
        const bool keepAlive = keepAliveAsked && r.framing != SimResponse::Framing::Close;
        switch (r.delivery) {
        case SimResponse::Delivery::ResetBeforeAnyByte:
            ResetConnection();
            return;
        case SimResponse::Delivery::ResetAfterHalf:
        case SimResponse::Delivery::CutAtHalf:
            WriteHalf(r, r.delivery == SimResponse::Delivery::ResetAfterHalf);
            return;
        case SimResponse::Delivery::Whole:
            break;
        }
        if (r.padBytes > 0 && !head) {
            StartPadded(r, keepAlive);
            return;
        }
        m_socket->write(HeaderBlock(r, r.body.size(), keepAlive));
        if (!head && r.framing == SimResponse::Framing::Chunked) {
            constexpr qsizetype kChunk = 64 * 1024;
            for (qsizetype at = 0; at < r.body.size(); at += kChunk) {
                const QByteArray part = r.body.mid(at, kChunk);
                m_socket->write(QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n");
            }
            m_socket->write("0\r\n\r\n");
        } else if (!head) {
            m_socket->write(r.body);
        }
        if (!keepAlive) {
            FinishClose();
            return;
        }
        m_idle.start();
    }

    // For a body of 1000 bytes the header promises 66536 and 500 are sent. m_busy stays set and
    // the idle timer stays stopped, so later input is only buffered until hangCloseMs passes or
    // the connection ends.
    void StartHang(const SimResponse& r) {
        // Promise more than is ever sent, so the client keeps waiting for the rest.
        const qsizetype part = r.body.size() / 2;
        m_socket->write(HeaderBlock(r, r.body.size() + 65536, false));
        m_socket->write(r.body.left(part));
        m_socket->flush();
        QTimer::singleShot(m_server->Limits().hangCloseMs, this, [this] { Close(); });
    }

    QTcpSocket* m_socket;
    SimServer* m_server;
    QMetaObject::Connection m_pump;
    qint64 m_padTotal = 0;
    qint64 m_padSent = 0;
    QByteArray m_padTail;
    bool m_padKeepAlive = false;
    QByteArray m_buffer;
    QTimer m_idle;
    // True from the moment an answer is delayed until it is written; a hanging answer never clears
    // it.
    bool m_busy = false;
    bool m_closed = false;
};

} // namespace

SimServer::SimServer(const qv::Clock& clock, QObject* parent)
    : QObject(parent), m_clock(clock), m_scenario(clock),
      m_sites(std::make_unique<SimSites>(m_scenario, m_hosts)),
      m_testPages(std::make_unique<SimTestPages>()) {
    connect(&m_server, &QTcpServer::newConnection, this, [this] { OnNewConnection(); });
}

SimServer::~SimServer() {
    m_server.close();
    // Connections are children; they report their closing while the server still exists.
    const auto children = findChildren<QObject*>(Qt::FindDirectChildrenOnly);
    // Deleted here rather than by the QObject base class, which would do it after the members of
    // SimServer are gone, while ~SimConnection still calls the server. m_server is itself a member
    // and must not be deleted.
    for (QObject* c : children)
        if (c != &m_server) delete c;
}

bool SimServer::Listen(const QHostAddress& address, quint16 port) {
    return m_server.listen(address, port);
}

// Takes all pending sockets in one go. Those over the limit are aborted without an HTTP answer.
void SimServer::OnNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (m_connections >= m_limits.maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // No pointer is kept: the connection deletes itself when it ends, or the server's
        // destructor does.
        new SimConnection(socket, this);
    }
}

// The port has to match as well as the host: with the server on port 8099, localhost:8099 is its
// own address and localhost:80 is not.
bool SimServer::IsOwnAddress(const SimRequest& request) const {
    if (request.port != Port()) return false;
    const QString h = request.host;
    return h.isEmpty() || h == u"localhost" || h == u"127.0.0.1" || h == u"[::1]" || h == u"::1" ||
           QHostAddress(h) == Address();
}

SimSite SimServer::SiteFor(const SimRequest& request) const {
    return IsOwnAddress(request) ? SimSite::None : m_hosts.SiteOf(request.host, request.port);
}

SimResponse SimServer::Handle(const SimRequest& request) {
    if (request.path.startsWith("/_sim/")) return HandleControl(request);
    SimResponse r;
    if (request.query.contains(QByteArray(kRedirectLoopKey) + '=')) {
        // A request of a redirect loop is sent on again, never to the site.
        Log(request, PageCharset::Utf8, QString());
        m_log.back().insert(QStringLiteral("fault"), QStringLiteral("redirectLoop"));
        r = NextLoopRedirect(request);
    } else if (const SimFault fault = m_faults.Match(
                   m_scenario.Root().value(QStringLiteral("faults")).toArray(), request)) {
        if (fault.handled) {
            r = HandlePage(request);
        } else {
            const SimSite site = SiteFor(request);
            Log(request,
                site == SimSite::None ? PageCharset::Utf8 : m_sites->FormCharset(site, request),
                site == SimSite::None ? QString() : SiteName(site));
        }
        if (!m_log.empty()) {
            m_log.back().insert(QStringLiteral("fault"), fault.kind);
            m_log.back().insert(QStringLiteral("handled"), fault.handled);
        }
        // Another page of the simulator is answered as the site would, without a log entry.
        r = ApplyFault(fault, r, request, [this](const SimRequest& other) {
            const SimSite site = SiteFor(other);
            return site == SimSite::None ? SimResponse::Html(QStringLiteral("<html></html>"))
                                         : m_sites->Handle(site, other);
        });
    } else {
        r = HandlePage(request);
    }
    const int latency = LatencyMs();
    if (latency > 0 && !r.hang) r.delayMs = std::max(0, r.delayMs) + latency;
    return r;
}

// The scenario's value wins over m_latencyMs, even when it is 0; a missing or null one falls back.
// Clamping happens before the conversion to int, so a huge number becomes 600000 instead of
// overflowing.
int SimServer::LatencyMs() const {
    const QJsonValue v = m_scenario.State().value(QStringLiteral("latencyMs"));
    const double ms = v.isUndefined() || v.isNull() ? double(m_latencyMs) : v.toDouble();
    return int(std::clamp(ms, 0.0, 600000.0));
}

SimResponse SimServer::HandlePage(const SimRequest& request) {
    const QString path = QString::fromLatin1(request.path);
    if (path.startsWith(u"/_test/")) {
        Log(request, PageCharset::Utf8, QString());
        if (path == u"/_test/img.png") {
            // Site-wide picture failures: "imageStatus" answers every picture with that HTTP
            // status, "brokenImages" with bytes that are no picture.
            const QJsonObject root = m_scenario.Root();
            const int status = root.value(QStringLiteral("imageStatus")).toInt(200);
            if (status != 200)
                return SimResponse::Html(QStringLiteral("<html><body>no picture</body></html>"),
                                         PageCharset::Utf8, status);
            if (root.value(QStringLiteral("brokenImages")).toBool())
                return SimResponse::Text("this is no picture", "image/jpeg");
        }
        return m_testPages->Handle(request);
    }
    const SimSite site = SiteFor(request);
    if (site != SimSite::None) {
        Log(request, m_sites->FormCharset(site, request), SiteName(site));
        return m_sites->Handle(site, request);
    }
    Log(request, PageCharset::Utf8, QString());
    if (IsOwnAddress(request) && path == u"/")
        return SimResponse::Html(QStringLiteral(
            "<html><head><title>sitesim</title></head><body>auction-site simulator</body></html>"));
    return SimResponse::Html(QStringLiteral("<html><body>unknown host</body></html>"),
                             PageCharset::Utf8, 404);
}

// Stores a request as JSON for RequestLog. The port is added to the host only when it is not 80.
// When a name repeats, headers keep the last value and form fields the first.
void SimServer::Log(const SimRequest& request, PageCharset formCharset, const QString& site) {
    QJsonObject e;
    e.insert(QStringLiteral("method"), request.method);
    e.insert(QStringLiteral("target"), QString::fromLatin1(request.target));
    QString host = request.host;
    if (request.port != 80) host += QLatin1Char(':') + QString::number(request.port);
    e.insert(QStringLiteral("host"), host);
    e.insert(QStringLiteral("path"), QString::fromLatin1(request.path));
    e.insert(QStringLiteral("query"), QString::fromLatin1(request.query));
    e.insert(QStringLiteral("site"), site);
    QJsonObject headers;
    for (const auto& [n, v] : request.headers)
        headers.insert(QString::fromLatin1(n), QString::fromLatin1(v));
    e.insert(QStringLiteral("headers"), headers);
    QJsonObject form;
    for (const auto& [n, v] : request.FormFields(formCharset))
        if (!form.contains(n)) form.insert(n, v);
    e.insert(QStringLiteral("form"), form);
    e.insert(QStringLiteral("formCharset"), CharsetName(formCharset));
    // Latin-1 maps each byte to one character, so the logged text shows the raw bytes whatever
    // their charset.
    e.insert(QStringLiteral("body"),
             QString::fromLatin1(request.body.left(m_limits.maxLoggedBodyBytes)));
    e.insert(QStringLiteral("proxied"), request.proxied);
    // This is the simulator's own clock; the scenario's clockOffsetMs does not move it.
    e.insert(QStringLiteral("time"), IsoMs(m_clock.Now()));
    m_log.push_back(e);
    // The oldest entries go first. The lower bound of 1 keeps the newest entry even with a limit
    // of 0, and stops a negative limit from turning into a huge unsigned number.
    while (m_log.size() > static_cast<size_t>(std::max(1, m_limits.maxLogEntries)))
        m_log.pop_front();
}

QJsonArray SimServer::RequestLog() const {
    QJsonArray out;
    for (const QJsonObject& e : m_log)
        out.append(e);
    return out;
}

SimResponse SimServer::HandleControl(const SimRequest& request) {
    const QByteArray path = request.path;
    const bool get = request.method == u"GET";
    const bool post = request.method == u"POST";
    auto json = [](const QJsonDocument& doc, int status = 200) {
        return SimResponse::Text(doc.toJson(QJsonDocument::Compact),
                                 "application/json; charset=UTF-8", status);
    };
    auto done = [&] { return json(QJsonDocument(QJsonObject{{"ok", true}})); };
    if (path == "/_sim/requests" && get) return json(QJsonDocument(RequestLog()));
    if (path == "/_sim/requests/clear" && post) {
        ClearRequestLog();
        return done();
    }
    if (path == "/_sim/state" && get) return json(QJsonDocument(m_scenario.State()));
    if (path == "/_sim/reset" && post) {
        m_scenario.Reset();
        m_faults.Reset();
        return done();
    }
    if (path == "/_sim/scenario" && post) {
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(request.body, &err);
        if (err.error != QJsonParseError::NoError || !doc.isObject())
            return json(QJsonDocument(QJsonObject{{"ok", false}, {"error", err.errorString()}}),
                        400);
        m_scenario.Merge(doc.object());
        return done();
    }
    if (path == "/_sim/highbidder" && post) {
        // {"item": KEY, "bidder": ID, "price": N}: another bidder takes the high bid (or the
        // named one does); an empty or absent bidder clears it.
        QJsonParseError err{};
        const QJsonObject o = QJsonDocument::fromJson(request.body, &err).object();
        if (err.error != QJsonParseError::NoError)
            return json(QJsonDocument(QJsonObject{{"ok", false}, {"error", err.errorString()}}),
                        400);
        if (!m_sites->SetHighBidder(o.value(QStringLiteral("item")).toString(),
                                    o.value(QStringLiteral("bidder")).toString(),
                                    qint64(o.value(QStringLiteral("price")).toDouble())))
            return json(QJsonDocument(QJsonObject{{"ok", false}, {"error", "unknown item"}}), 404);
        return done();
    }
    return json(QJsonDocument(QJsonObject{{"ok", false}, {"error", "unknown control request"}}),
                404);
}

} // namespace qv::sim
