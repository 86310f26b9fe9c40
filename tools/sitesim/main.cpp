// sitesim: the auction-site simulator as a program.
//   sitesim --port PORT [--bind ADDRESS] [--scenario FILE.json] [--hosts SiteHosts.INI]
//           [--lifetime SECONDS] [--latency MS]
// Prints "SITESIM READY <port>" once listening; ends on SIGTERM/SIGINT or after the lifetime.
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/signalfd.h>
#include <unistd.h>

#include "SimServer.h"
#include "SimSetup.h"

// Options are checked and the host table and scenario loaded before the server listens, so the
// ready line stands for a fully set up simulator. Exit codes: 2 for a bad option or an unloadable
// file, 1 when the address cannot be listened on, otherwise the event loop's own.
int main(int argc, char** argv) {
    // Termination signals are read from a descriptor in the event loop, so no handler (and no
    // global state) is needed; they are blocked before any thread starts.
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    // A blocked signal stays pending instead of ending the process, so one that arrives during
    // startup is read once the event loop runs. Threads started later inherit this mask.
    pthread_sigmask(SIG_BLOCK, &mask, nullptr);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("sitesim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Auction-site simulator and forward proxy"));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port (0: any free)"),
                                     QStringLiteral("PORT"), QStringLiteral("0"));
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on"),
                                     QStringLiteral("ADDRESS"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption scenarioOpt(QStringLiteral("scenario"),
                                         QStringLiteral("Start scenario (JSON file)"),
                                         QStringLiteral("FILE"));
    const QCommandLineOption hostsOpt(QStringLiteral("hosts"),
                                      QStringLiteral("Host table overrides (SiteHosts.INI)"),
                                      QStringLiteral("FILE"));
    const QCommandLineOption lifetimeOpt(QStringLiteral("lifetime"),
                                         QStringLiteral("End after this many seconds"),
                                         QStringLiteral("SECONDS"), QStringLiteral("3600"));
    const QCommandLineOption latencyOpt(QStringLiteral("latency"),
                                        QStringLiteral("Milliseconds added to every answer"),
                                        QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOptions({portOpt, bindOpt, scenarioOpt, hostsOpt, lifetimeOpt, latencyOpt});
    // Deals with --help and unknown options itself by ending the program, so the code below sees
    // only known ones.
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOpt).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        std::fprintf(stderr, "sitesim: bad --port\n");
        return 2;
    }
    // Only numeric addresses are parsed; a host name such as "localhost" gives a null address and
    // is refused.
    const QHostAddress bind(parser.value(bindOpt));
    if (bind.isNull()) {
        std::fprintf(stderr, "sitesim: bad --bind\n");
        return 2;
    }
    const int lifetime = parser.value(lifetimeOpt).toInt(&ok);
    if (!ok || lifetime <= 0) {
        std::fprintf(stderr, "sitesim: bad --lifetime\n");
        return 2;
    }

    const int latency = parser.value(latencyOpt).toInt(&ok);
    if (!ok || latency < 0 || latency > 600000) {
        std::fprintf(stderr, "sitesim: bad --latency\n");
        return 2;
    }

    qv::SystemClock clock;
    qv::sim::SimServer server(clock);
    server.SetLatencyMs(latency);
    QString error;
    if (parser.isSet(hostsOpt) &&
        !qv::sim::LoadHostTable(server.Hosts(), parser.value(hostsOpt), &error)) {
        std::fprintf(stderr, "sitesim: %s\n", qPrintable(error));
        return 2;
    }
    if (parser.isSet(scenarioOpt) &&
        !qv::sim::LoadScenarioFile(server.Scenario(), parser.value(scenarioOpt), &error)) {
        std::fprintf(stderr, "sitesim: %s\n", qPrintable(error));
        return 2;
    }
    if (!server.Listen(bind, quint16(port))) {
        std::fprintf(stderr, "sitesim: cannot listen on %s:%d\n", qPrintable(bind.toString()),
                     port);
        return 1;
    }

    // The descriptor reports only signals that are blocked, so this must be the mask set at the
    // start; a signal missing there would take its default action and kill the process.
    const int sigFd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    QSocketNotifier notifier(sigFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [sigFd] {
        signalfd_siginfo info{};
        // Reads until nothing is left, or the notifier would fire again. The descriptor is
        // non-blocking, so the last read fails instead of stalling the event loop.
        while (read(sigFd, &info, sizeof info) == sizeof info) {
        }
        QCoreApplication::quit();
    });
    // Quits the same loop as a signal does, so both ways of ending give exit code 0.
    QTimer::singleShot(qint64(lifetime) * 1000, &app, &QCoreApplication::quit);

    // The server is asked for its port because with --port 0 the system chooses it.
    std::printf("SITESIM READY %u\n", unsigned(server.Port()));
    // Output to a pipe is held in a buffer; without the flush a program waiting for the ready line
    // would not see it while the simulator runs.
    std::fflush(stdout);
    const int rc = app.exec();
    close(sigFd);
    return rc;
}
