// Memory and time through answers far larger than any real one: a 500 MB answer of the
// remaining-time service and a 500 MB item page, each once with a Content-Length that says so
// and once without one (the end of the connection ends the body), read through the program's
// own readers (QueryRemainingMs, ReadYahooItemPage) via the proxy setting.
//
// The answers come from a small loopback server this program starts on a thread of its own; it
// streams its bytes as the reader takes them and never holds the answer in memory.
//
// Printed per case: the reader's outcome, the bytes the server got rid of before the reader
// stopped, the elapsed time, and the peak resident memory of this process so far (VmHWM of
// /proc/self/status, which includes the server). Exit status 1 when a case did not end as a
// failure or the peak passed 400 MB.
//   largeanswer_bench [MEGABYTES]   (default 500)
#include "sites/ItemReaderDeps.h"
#include "sites/YahooItem.h"
#include "util/Clock.h"
#include "web/PageFetcher.h"
#include "web/SiteHosts.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <future>

using namespace qv;

namespace {

// Peak resident memory in KiB ("VmHWM"), 0 when it cannot be read.
qint64 PeakResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Answers every request with `total` bytes of digits (a "number of seconds" that never ends),
// written in pieces of 64 KiB while less than 1 MiB waits in the socket.
class StreamingServer final : public QThread {
public:
    explicit StreamingServer(qint64 total) : m_total(total) {}
    std::atomic<bool> withLength{true};
    std::atomic<qint64> lastSent{0};
    quint16 WaitForPort() { return m_port.get_future().get(); }

protected:
    void run() override {
        QTcpServer server;
        if (!server.listen(QHostAddress::LocalHost, 0)) {
            m_port.set_value(0);
            return;
        }
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) Serve(socket);
        });
        m_port.set_value(server.serverPort());
        exec();
    }

private:
    void Serve(QTcpSocket* socket) {
        auto* request = new QByteArray;
        auto* sent = new qint64(0);
        auto* started = new bool(false);
        const QByteArray piece(64 * 1024, '9');
        const auto pump = [this, socket, sent, piece] {
            while (*sent < m_total && socket->bytesToWrite() < 1024 * 1024) {
                const qint64 n = std::min<qint64>(piece.size(), m_total - *sent);
                socket->write(piece.constData(), n);
                *sent += n;
            }
            lastSent = *sent;
            if (*sent >= m_total) socket->disconnectFromHost();
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [=, this] {
            *request += socket->readAll();
            if (*started || !request->contains("\r\n\r\n")) return;
            *started = true;
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: text/plain; charset=UTF-8\r\n";
            if (withLength) head += "Content-Length: " + QByteArray::number(m_total) + "\r\n";
            head += "Connection: close\r\n\r\n";
            socket->write(head);
            lastSent = 0;
            pump();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [=] {
            delete request;
            delete sent;
            delete started;
            socket->deleteLater();
        });
    }

    const qint64 m_total;
    std::promise<quint16> m_port;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    const qint64 total = megabytes * 1000 * 1000;

    StreamingServer server(total);
    server.start();
    const quint16 port = server.WaitForPort();
    if (port == 0) {
        std::fprintf(stderr, "largeanswer_bench: the loopback server cannot listen\n");
        return 1;
    }

    SystemClock clock;
    SiteHosts hosts;
    hosts.SetScheme(QStringLiteral("DEFAULT"), QStringLiteral("http"));
    PageFetcher fetcher;
    fetcher.SetProxySetting(QStringLiteral("127.0.0.1:%1").arg(port));
    ItemReaderDeps env{fetcher, hosts, clock};
    const QString itemUrl =
        QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/x500000001");

    std::printf("answer size %lld MB, limits: page %lld bytes, service %lld bytes\n",
                static_cast<long long>(megabytes), static_cast<long long>(kPageByteLimit),
                static_cast<long long>(kServiceByteLimit));
    std::printf("peak resident before: %lld KiB\n", static_cast<long long>(PeakResidentKb()));
    bool allFailed = true;
    for (const bool withLength : {true, false}) {
        server.withLength = withLength;
        const char* framing = withLength ? "with Content-Length" : "without Content-Length";

        QElapsedTimer t;
        t.start();
        const qint64 remainingMs = QueryRemainingMs(env, itemUrl, QStringLiteral("x500000001"));
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const bool overLimit = fetcher.LastOverLimit();
        QThread::msleep(100); // the server notes what it wrote before the connection went
        std::printf("remaining-time service, %s: result %lld ms (over limit: %s), server wrote %lld "
                    "bytes, %.1f ms, peak resident %lld KiB\n",
                    framing, static_cast<long long>(remainingMs), overLimit ? "yes" : "no",
                    static_cast<long long>(server.lastSent.load()), ms,
                    static_cast<long long>(PeakResidentKb()));
        if (remainingMs != -1 || !overLimit) allFailed = false;

        t.restart();
        const FetchedItem page = ReadYahooItemPage(env, itemUrl);
        const double pageMs = double(t.nsecsElapsed()) / 1e6;
        const bool pageOver = fetcher.LastOverLimit();
        QThread::msleep(100);
        std::printf("item page, %s: %s (over limit: %s), server wrote %lld bytes, %.1f ms, peak "
                    "resident %lld KiB\n",
                    framing, page.AuctionId.isEmpty() ? "empty record" : "read",
                    pageOver ? "yes" : "no", static_cast<long long>(server.lastSent.load()),
                    pageMs, static_cast<long long>(PeakResidentKb()));
        if (!page.AuctionId.isEmpty() || !pageOver) allFailed = false;
    }

    const qint64 peakKb = PeakResidentKb();
    std::printf("peak resident (VmHWM): %lld KiB = %.1f MB\n", static_cast<long long>(peakKb),
                double(peakKb) * 1024.0 / 1e6);
    server.quit();
    server.wait();
    const bool ok = allFailed && peakKb > 0 && peakKb * 1024 < 400LL * 1000 * 1000;
    if (!ok) std::printf("FAILED: %s\n", allFailed ? "peak resident 400 MB or more" : "an answer was taken");
    return ok ? 0 : 1;
}
