#pragma once
// The simulator's HTTP/1.1 server: origin server and forward proxy on one port, answering
// from the emulated sites, the generic test pages and the control interface. One thread,
// Qt event loop; every buffer and the request log are bounded.
#include <QHostAddress>
#include <QJsonArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

#include <deque>
#include <memory>

#include "SimFaults.h"
#include "SimHosts.h"
#include "SimHttp.h"
#include "SimScenario.h"
#include "util/Clock.h"

namespace qv::sim {

class SimSites;
class SimTestPages;

struct SimLimits {
    qsizetype maxHeaderBytes = 64 * 1024;
    qsizetype maxBodyBytes = 8 * 1024 * 1024;
    int maxConnections = 256;
    int idleTimeoutMs = 30000;
    int hangCloseMs = 120000; // a hanging answer is closed after this at the latest
    int maxLogEntries = 5000;
    qsizetype maxLoggedBodyBytes = 64 * 1024;
};

class SimServer : public QObject {
public:
    explicit SimServer(const qv::Clock& clock, QObject* parent = nullptr);
    ~SimServer() override;

    bool Listen(const QHostAddress& address, quint16 port);
    quint16 Port() const { return m_server.serverPort(); }
    QHostAddress Address() const { return m_server.serverAddress(); }

    void SetLimits(const SimLimits& limits) { m_limits = limits; }
    const SimLimits& Limits() const { return m_limits; }
    SimHosts& Hosts() { return m_hosts; }
    SimScenario& Scenario() { return m_scenario; }
    const qv::Clock& Clock() const { return m_clock; }

    QJsonArray RequestLog() const;
    void ClearRequestLog() { m_log.clear(); }

    // Answers one parsed request (also used by tests without a socket). The request is
    // logged unless it addresses the control interface.
    SimResponse Handle(const SimRequest& request);

    // Added to every answer except the control interface's (a network's latency): the
    // scenario's "latencyMs" when it has one, otherwise this default (--latency).
    void SetLatencyMs(int ms) { m_latencyMs = ms; }
    int LatencyMs() const;

    // Bookkeeping of live connections, used by the connection objects.
    int ConnectionCount() const { return m_connections; }
    void ConnectionOpened() { ++m_connections; }
    void ConnectionClosed() { --m_connections; }

private:
    void OnNewConnection();
    SimResponse HandleControl(const SimRequest& request);
    SimResponse HandlePage(const SimRequest& request);
    // The site a request addresses (none for the simulator's own address).
    SimSite SiteFor(const SimRequest& request) const;
    bool IsOwnAddress(const SimRequest& request) const;
    void Log(const SimRequest& request, PageCharset formCharset, const QString& site);

    const qv::Clock& m_clock;
    QTcpServer m_server;
    SimLimits m_limits;
    SimHosts m_hosts;
    SimScenario m_scenario;
    std::unique_ptr<SimSites> m_sites;
    std::unique_ptr<SimTestPages> m_testPages;
    std::deque<QJsonObject> m_log;
    SimFaults m_faults;
    int m_connections = 0;
    int m_latencyMs = 0;
};

} // namespace qv::sim
