#pragma once
// A raw HTTP/1.1 client for the simulator tests: exact request bytes out, parsed answer back,
// driven by the event loop so an in-process server can answer.
#include <QByteArray>
#include <QJsonDocument>
#include <QList>
#include <QPair>
#include <QString>
#include <QTcpSocket>

#include <memory>

#include "SimServer.h"
#include "util/Clock.h"

namespace qvtest {

struct RawAnswer {
    bool complete = false; // a whole answer (status line, headers, full body) arrived
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // names lower-case
    QByteArray body;
    QByteArray Header(const QByteArray& lowerName) const;
    QList<QByteArray> Headers(const QByteArray& lowerName) const;
};

class SimClient {
public:
    explicit SimClient(quint16 port) : m_port(port) {}
    // Sends the bytes on the client's connection (opened on first use) and reads one answer,
    // waiting at most `waitMs` (a guard against a hanging test, not a speed check).
    RawAnswer Exchange(const QByteArray& request, int waitMs = 10000);
    // Convenience: origin-form request to a host (default: the simulator itself).
    RawAnswer Get(const QByteArray& target, const QByteArray& host = {},
                  const QList<QByteArray>& extraHeaders = {});
    RawAnswer Post(const QByteArray& target, const QByteArray& body, const QByteArray& contentType,
                   const QByteArray& host = {}, const QList<QByteArray>& extraHeaders = {});
    bool Connected() const {
        return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
    }
    void Reset() {
        m_socket.reset();
        m_pending.clear();
    }
    QByteArray OwnHost() const { return "127.0.0.1:" + QByteArray::number(m_port); }

private:
    quint16 m_port;
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_pending;
};

// A server on a free loopback port with its own manual clock.
struct SimFixture {
    qv::ManualClock clock;
    qv::sim::SimServer server{clock};
    SimFixture();
    quint16 Port() const { return server.Port(); }
};

// Runs the event loop for about `ms` milliseconds.
void Spin(int ms);
QJsonDocument JsonOf(const RawAnswer& answer);

} // namespace qvtest
