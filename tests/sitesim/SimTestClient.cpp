/*
 * Builds HTTP requests, sends them over one reused loopback connection and parses the answers. Get
 * and Post only assemble bytes; Exchange does the traffic, collecting whatever arrives in
 * m_pending until ParseAnswer finds a full answer at its front. Waiting happens in a local event
 * loop, so a server living in the same thread keeps running while the client waits.
 */
#include "SimTestClient.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <stdexcept>

namespace qvtest {

QByteArray RawAnswer::Header(const QByteArray& lowerName) const {
    for (const auto& [n, v] : headers)
        if (n == lowerName) return v;
    return {};
}

QList<QByteArray> RawAnswer::Headers(const QByteArray& lowerName) const {
    QList<QByteArray> out;
    for (const auto& [n, v] : headers)
        if (n == lowerName) out.append(v);
    return out;
}

namespace {
// Parses one answer from the front of `buf`; returns the bytes it used, 0 when incomplete.
qsizetype ParseAnswer(const QByteArray& buf, RawAnswer& out) {
    // With the blank line at offset 40 and a Content-Length of 5, the body starts at 44 and 49
    // bytes are used. Without a Content-Length the length is 0, so the answer is complete with an
    // empty body.
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0) return 0;
    const QList<QByteArray> lines = buf.left(end).split('\n');
    out = RawAnswer();
    out.status = lines.value(0).split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray l = lines[i].trimmed();
        const qsizetype c = l.indexOf(':');
        if (c > 0) out.headers.append({l.left(c).trimmed().toLower(), l.mid(c + 1).trimmed()});
    }
    const qsizetype length = out.Header("content-length").toLongLong();
    out.body = buf.mid(end + 4, length);
    // Status and headers are already filled in here although 0 is returned; Exchange relies on
    // that when it reports a partial answer.
    if (out.body.size() < length) return 0;
    out.complete = true;
    return end + 4 + length;
}
} // namespace

RawAnswer SimClient::Exchange(const QByteArray& request, int waitMs) {
    if (!Connected()) {
        m_socket = std::make_unique<QTcpSocket>();
        // Bytes left from the old connection must not be taken for the start of the next answer.
        m_pending.clear();
        m_socket->connectToHost(QHostAddress::LocalHost, m_port);
    }
    // The socket may still be connecting; Qt buffers the request and sends it once the connection
    // stands.
    m_socket->write(request);
    QEventLoop loop;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    RawAnswer answer;
    auto check = [&] {
        m_pending += m_socket->readAll();
        const qsizetype used = ParseAnswer(m_pending, answer);
        if (used > 0) {
            m_pending.remove(0, used);
            loop.quit();
        }
    };
    QObject::connect(m_socket.get(), &QTcpSocket::readyRead, &loop, check);
    QObject::connect(m_socket.get(), &QTcpSocket::disconnected, &loop, [&] {
        check();
        loop.quit();
    });
    guard.start(waitMs);
    check();
    // A quit before exec has no effect, so the loop must not start when the first check already
    // found a full answer.
    if (!answer.complete) loop.exec();
    // The handlers capture locals by reference, and the socket outlives this call.
    m_socket->disconnect(&loop);
    if (!answer.complete) {
        // Report what did arrive (headers and a partial body) for the hang checks.
        ParseAnswer(m_pending + QByteArray(1 << 20, '\0'), answer);
        const qsizetype end = m_pending.indexOf("\r\n\r\n");
        // Taken from the bytes received, so the zero padding never shows up in the body.
        answer.body = end < 0 ? QByteArray() : m_pending.mid(end + 4);
        answer.complete = false;
        if (end < 0) answer.status = 0;
    }
    return answer;
}

// The host only fills the Host header; the connection still goes to the local port.
RawAnswer SimClient::Get(const QByteArray& target, const QByteArray& host,
                         const QList<QByteArray>& extraHeaders) {
    QByteArray req =
        "GET " + target + " HTTP/1.1\r\nHost: " + (host.isEmpty() ? OwnHost() : host) + "\r\n";
    for (const QByteArray& h : extraHeaders)
        req += h + "\r\n";
    return Exchange(req + "\r\n");
}

RawAnswer SimClient::Post(const QByteArray& target, const QByteArray& body,
                          const QByteArray& contentType, const QByteArray& host,
                          const QList<QByteArray>& extraHeaders) {
    QByteArray req = "POST " + target +
                     " HTTP/1.1\r\nHost: " + (host.isEmpty() ? OwnHost() : host) +
                     "\r\nContent-Type: " + contentType +
                     "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    for (const QByteArray& h : extraHeaders)
        req += h + "\r\n";
    return Exchange(req + "\r\n" + body);
}

// Port 0 lets the system pick a free port, so tests can run side by side.
SimFixture::SimFixture() {
    if (!server.Listen(QHostAddress::LocalHost, 0))
        throw std::runtime_error("sitesim test server cannot listen");
}

void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QJsonDocument JsonOf(const RawAnswer& answer) {
    return QJsonDocument::fromJson(answer.body);
}

} // namespace qvtest
