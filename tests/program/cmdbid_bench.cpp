// Command-line bid mode, timed: how long an immediate bid takes from the start of the process
// to its end, and how close to its moment a timed bid reaches the site. Runs the `quorvin`
// executable against the simulator executable with the real browser engine (not a test:
// figures only).
//
//     cmdbid_bench [ROUNDS]
#include "../integration/SimPeer.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// Times the program as a child process against a simulator started here, and prints two sets of
// figures. Each round posts two new items, bids on one at once and on the other 10 seconds before
// its end. The first figure is a stopwatch around the whole process; the second compares times
// recorded by the simulator. Runs that fail are reported on stderr and add no sample, so a set may
// hold fewer values than there were rounds, or none.
struct Figures {
    std::vector<qint64> values;
    void Print(const char* what) const {
        if (values.empty()) {
            std::printf("%-44s no figures\n", what);
            return;
        }
        // Sorting a copy keeps this method const. With an even count the median is the upper
        // middle value: 30 for 10, 20, 30, 40.
        std::vector<qint64> v = values;
        std::sort(v.begin(), v.end());
        qint64 sum = 0;
        for (qint64 x : v) sum += x;
        std::printf("%-44s min %6lld  median %6lld  max %6lld  mean %6lld ms (%zu runs)\n", what,
                    (long long)v.front(), (long long)v[v.size() / 2], (long long)v.back(),
                    (long long)(sum / qint64(v.size())), v.size());
    }
};

QDateTime TimeOf(const QJsonObject& o, const char* key) {
    return QDateTime::fromString(o.value(QLatin1String(key)).toString(), Qt::ISODateWithMs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Zero, a negative number or text that is no number gives one round; no argument gives three.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    qvtest::TempDir home;
    const QString data = home.path() + u"/data/Quorvin"_s;
    QDir().mkpath(data);
    qvtest::WriteAll(data + u"/SiteHosts.INI"_s, "[SCHEMES]\r\nDEFAULT=http\r\n");
    qvtest::SimPeer sim;
    QString error;
    if (!sim.Start(&error, {u"--hosts"_s, data + u"/SiteHosts.INI"_s})) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Written only after Start, because the proxy setting is asked of the running simulator.
    qvtest::WriteAll(data + u"/SYSTEM.INI"_s,
                     "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() + "\r\n");

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_DATA_HOME"_s, home.path() + u"/data"_s);
    env.insert(u"XDG_CONFIG_HOME"_s, home.path() + u"/config"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, home.path());
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
    // Chromium refuses to start as root while its sandbox is on.
    if (::geteuid() == 0) env.insert(u"QTWEBENGINE_DISABLE_SANDBOX"_s, u"1"_s);
    // Returns the exit status, or -1 after a crash or 240 seconds without an end; the elapsed time
    // is stored in either case.
    const auto run = [&](const QStringList& args, qint64* ms) {
        QProcess p;
        p.setProcessEnvironment(env);
        QElapsedTimer t;
        t.start();
        p.start(QStringLiteral(QUORVIN_PROGRAM),
                QStringList{u"/bid"_s, u"/account=bench"_s, u"/pw=bench-pw"_s} + args);
        const bool ended = p.waitForFinished(240000);
        *ms = t.elapsed();
        return ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };

    Figures immediate, late;
    for (int i = 0; i < rounds; ++i) {
        const QString key = QStringLiteral("x7%1").arg(i, 8, 10, QLatin1Char('0'));
        const QString later = QStringLiteral("x8%1").arg(i, 8, 10, QLatin1Char('0'));
        sim.Post(u"/_sim/reset"_s);
        sim.Post(u"/_sim/scenario"_s,
                 QStringLiteral(R"({"accounts": {"YAHOO": {"bench": "bench-pw"}}, "items": {
                     "%1": {"price": 1000, "bids": 1, "endsInSeconds": 120},
                     "%2": {"price": 1000, "bids": 1, "endsInSeconds": 35}}})")
                     .arg(key, later)
                     .toUtf8());
        // From here on the record holds this round's requests only.
        sim.ClearRequests();
        qint64 ms = 0;
        if (run({u"/id="_s + key, u"/price=1500"_s}, &ms) == 0) immediate.values.push_back(ms);
        else std::fprintf(stderr, "immediate bid %d failed\n", i);

        // A bid 10 seconds before the end: when did it reach the site, against that moment?
        const QJsonObject item = QJsonDocument::fromJson(sim.Get(u"/_sim/state"_s))
                                     .object()
                                     .value("items"_L1)
                                     .toObject()
                                     .value(later)
                                     .toObject();
        const QDateTime moment = TimeOf(item, "end").addSecs(-10);
        if (run({u"/id="_s + later, u"/price=1500"_s, u"/time=10"_s}, &ms) != 0) {
            std::fprintf(stderr, "timed bid %d failed\n", i);
            continue;
        }
        const QList<QJsonObject> bids = sim.RequestsFor(u"/jp/config/placebid"_s);
        // The immediate bid of this round used the same path, so the timed one is the last entry.
        // A submission 150 ms after the moment gives 150, one before it a negative number.
        if (!bids.isEmpty()) late.values.push_back(moment.msecsTo(TimeOf(bids.last(), "time")));
    }
    immediate.Print("immediate bid, process start to end");
    late.Print("timed bid (/time=10), submission after moment");
    return 0;
}
