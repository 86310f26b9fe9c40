/*
 * Launches the simulator executable, learns its port from a line on its standard output and
 * exchanges blocking HTTP requests with it. Start has to succeed first, because the addresses and
 * the proxy setting are built from the port it stores. Control requests all pass through Call,
 * which runs a local event loop until the answer is there. Tests read back what the simulator
 * received with Requests and narrow that down with RequestsFor, Header and Form. The child process
 * ends with the object at the latest, which is why copying is disabled.
 */
#pragma once
// Runs the site simulator as a child process for a test and talks to its control interface.
// Header-only so that headless core tests and the browser tests share it.
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QString>
#include <QTimer>

namespace qvtest {

class SimPeer {
public:
    SimPeer() = default;
    SimPeer(const SimPeer&) = delete;
    SimPeer& operator=(const SimPeer&) = delete;
    ~SimPeer() { Stop(); }

    static QString Program() { return QStringLiteral(QUORVIN_TOOLS_DIR "/sitesim/sitesim"); }

    // Starts the simulator on a free loopback port; false (with the reason) when it did not
    // report READY within 20 s.
    bool Start(QString* error = nullptr, const QStringList& extraArgs = {}) {
        m_process.setProgram(Program());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"),
                                           QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                                           QStringLiteral("--lifetime"), QStringLiteral("900")} +
                               extraArgs);
        // Standard error stays apart so that diagnostics cannot mix with the READY line and are
        // still there for the failure message.
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            if (error) *error = QStringLiteral("cannot start ") + Program();
            return false;
        }
        QByteArray out;
        QElapsedTimer t;
        t.start();
        // Each pass handles one complete line and reads more only when no line end is left, so a
        // READY line that arrives in pieces is parsed once it is whole.
        while (t.elapsed() < 20000) {
            const int nl = out.indexOf('\n');
            if (nl >= 0) {
                const QByteArray line = out.left(nl).trimmed();
                if (line.startsWith("SITESIM READY ")) {
                    // The prefix is 14 characters long, so "SITESIM READY 40123" gives 40123. Text
                    // that is no valid port converts to 0 and counts as a failed start.
                    m_port = line.mid(14).toUShort();
                    return m_port != 0;
                }
                out.remove(0, nl + 1);
                continue;
            }
            // Half a second without output is no failure while the process runs; a process that
            // has ended stops the wait early.
            if (!m_process.waitForReadyRead(500) && m_process.state() != QProcess::Running) break;
            out += m_process.readAllStandardOutput();
        }
        if (error)
            *error = QStringLiteral("simulator did not become ready: ") +
                     QString::fromLocal8Bit(m_process.readAllStandardError());
        return false;
    }

    void Stop() {
        if (m_process.state() == QProcess::NotRunning) return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }

    quint16 Port() const { return m_port; }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    QString Url(const QString& pathAndQuery) const { return Base() + pathAndQuery; }
    QString ProxySetting() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

    // Control interface (always a direct connection).
    QByteArray Get(const QString& path) { return Call("GET", path, {}); }
    QByteArray Post(const QString& path, const QByteArray& body = {}) {
        return Call("POST", path, body);
    }
    void ClearRequests() { Post(QStringLiteral("/_sim/requests/clear")); }
    QJsonArray Requests() {
        return QJsonDocument::fromJson(Get(QStringLiteral("/_sim/requests"))).array();
    }
    // The received requests whose path is `path`, oldest first.
    QList<QJsonObject> RequestsFor(const QString& path) {
        QList<QJsonObject> out;
        for (const QJsonValue& v : Requests()) {
            if (v.toObject().value(QStringLiteral("path")).toString() == path) out << v.toObject();
        }
        return out;
    }
    // The lookup is exact, so the name must be in lower case. A missing header gives an empty
    // string, as an empty one does.
    static QString Header(const QJsonObject& request, const QString& lowerName) {
        return request.value(QStringLiteral("headers")).toObject().value(lowerName).toString();
    }
    static QString Form(const QJsonObject& request, const QString& name) {
        return request.value(QStringLiteral("form")).toObject().value(name).toString();
    }

private:
    QByteArray Call(const QByteArray& verb, const QString& path, const QByteArray& body) {
        QNetworkAccessManager manager;
        // Without its own setting the manager would follow the application proxy, which tests
        // change.
        manager.setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        QNetworkRequest request{QUrl(Url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        // A quit sent before exec would be lost, so an already finished reply must skip the loop.
        // After 10 s the loop ends anyway and whatever has arrived is returned.
        if (!reply->isFinished()) loop.exec();
        const QByteArray answer = reply->readAll();
        reply->deleteLater();
        return answer;
    }

    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace qvtest
