// The tour end to end on the real browser engine: N Yahoo! auctions (default 100) ending
// SPACING seconds apart (default 1), each task bidding BIDTIME seconds (default 5) before its
// end, the simulator adding LATENCY milliseconds (default 50) to every answer. The tour runs on
// its own timers in real time with the program's refresh and the real bid engine; the figures
// are how many bids got in before their auction ended (by the simulator's record), when each
// submission arrived at the simulator against its planned moment (the auction's real end less
// the bid time), how late each bid started after its moment and how long it took, the peak
// resident memory and the most browser processes seen.
// Bids run at once up to PARALLEL BIDS (the setting's default), each on a page of its own.
// With ACCOUNTS 2 the tasks alternate between the default account and a second one, each
// bidding in its own session; the simulator's record tells whether each bid came from its
// task's account.
// PARALLEL sets PARALLEL BIDS (default: the setting's default).
//   tour_sim_bench [N [SPACING [LATENCY [BIDTIME [ACCOUNTS [PARALLEL]]]]]]
#include "EngineFixture.h"
#include "store/Settings.h"
#include "tour/Tour.h"
#include "app/TourDepsFactory.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <vector>
#include <unistd.h>

using namespace qv;
using namespace qvtest;

namespace {

const QString kId = QStringLiteral("bidder1");
const QString kPassword = QStringLiteral("benchpw");

// This process's CPU time so far, in milliseconds (the browser's own processes not counted).
double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

// The real engine, timed.
class TimedEngine final : public BidEngine {
public:
    explicit TimedEngine(BidEngine& inner) : BidEngine(inner.Env()), m_inner(inner) {}
    QString SiteId() const override { return m_inner.SiteId(); }
    int Bid(int taskIndex, QString& message, int& stateCode, bool test) override {
        const bool pre = message == PreDisplayMessage();
        const QDateTime start = QDateTime::currentDateTime();
        const QDateTime end = Env().tasks->at(taskIndex).EndTime;
        const qint32 bidTime = Env().tasks->at(taskIndex).BidTime;
        QElapsedTimer t;
        t.start();
        if (!pre && runs.empty() && running == 0) {
            firstBidCpuMs = ProcessCpuMs();
            bidSpan.start();
        }
        if (!pre) ++running;
        const int r = m_inner.Bid(taskIndex, message, stateCode, test);
        if (!pre) {
            runs[taskIndex] = {start, t.elapsed(), r, message, end, bidTime};
            lastBidCpuMs = ProcessCpuMs();
            bidSpanMs = bidSpan.elapsed();
            --running;
        }
        else ++preDisplays;
        return r;
    }
    bool Login(LoginMode mode, const QString& id, const QString& pw, QString* reason) override {
        return m_inner.Login(mode, id, pw, reason);
    }
    bool ConfirmOnItemPage(int taskIndex) override { return m_inner.ConfirmOnItemPage(taskIndex); }
    bool LoginAhead(int taskIndex) override {
        ++loginsAhead;
        return m_inner.LoginAhead(taskIndex);
    }
    bool CanPrepareBids() const override { return m_inner.CanPrepareBids(); }
    bool PrepareBid(int taskIndex) override {
        const bool prepared = m_inner.PrepareBid(taskIndex);
        ++(prepared ? preparations : failedPreparations);
        return prepared;
    }
    int loginsAhead = 0;
    int preparations = 0;
    int failedPreparations = 0;
    // From the first bid's start to the last bid's end: this process's CPU time and the time
    // on the clock.
    int running = 0;
    double firstBidCpuMs = 0;
    double lastBidCpuMs = 0;
    QElapsedTimer bidSpan;
    qint64 bidSpanMs = 0;
    struct Run {
        QDateTime start;
        qint64 ms = 0;
        int result = 0;
        QString message;
        QDateTime end; // the task's end as the tour knew it at the bid
        qint32 bidTime = 0;
    };
    std::map<int, Run> runs;
    int preDisplays = 0;

private:
    BidEngine& m_inner;
};

// The process's peak resident memory (VmHWM), in KiB.
long long PeakResidentKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Browser engine processes started by this one (directly or by its zygote), found by walking
// down from this process through the lists of children: every thread's list for this process
// (any of its threads may have started one), only the main thread's for an engine process (the
// zygote forks there, the other engine processes start none). A scan of all of /proc on the
// machine, or of every engine thread, would cost the bids' thread more than it measures.
std::vector<qint64> BrowserProcesses() {
    std::vector<qint64> found;
    const auto childrenOf = [](qint64 pid, qint64 tid) {
        std::vector<qint64> out;
        QFile f(QStringLiteral("/proc/%1/task/%2/children").arg(pid).arg(tid));
        if (!f.open(QIODevice::ReadOnly)) return out;
        for (const QByteArray& child : f.readAll().split(' '))
            if (const qint64 c = child.trimmed().toLongLong(); c > 0) out.push_back(c);
        return out;
    };
    std::vector<qint64> pending;
    const qint64 self = qint64(getpid());
    const QString base = QStringLiteral("/proc/%1/task").arg(self);
    for (const QString& tid : QDir(base).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const qint64 c : childrenOf(self, tid.toLongLong())) pending.push_back(c);
    while (!pending.empty()) {
        const qint64 pid = pending.back();
        pending.pop_back();
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith("QtWebEngineProc"))
            continue;
        found.push_back(pid);
        for (const qint64 c : childrenOf(pid, pid)) pending.push_back(c);
    }
    return found;
}

// A process's proportional share of resident memory (Pss), in KiB: its own pages and its part
// of those it shares.
long long ProportionalKb(qint64 pid) {
    QFile f(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("Pss:")) return line.mid(4).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int spacing = argc > 2 ? std::max(0, atoi(argv[2])) : 1;
    const int latency = argc > 3 ? std::max(0, atoi(argv[3])) : 50;
    const int kBidTime = argc > 4 ? std::max(1, atoi(argv[4])) : 5;
    const int accountCount = argc > 5 ? std::clamp(atoi(argv[5]), 1, 2) : 1;
    const int parallel = argc > 6 ? std::max(1, atoi(argv[6])) : Settings().parallelBids;
    const QString kSecondId = QStringLiteral("bidder2");
    constexpr int kLeadSeconds = 60; // the first end: time for the start-up refreshes

    EngineWorld w;
    if (!w.started) {
        std::fprintf(stderr, "tour_sim_bench: %s\n", qPrintable(w.error));
        return 1;
    }
    w.Reset();
    w.ctx.settings.yahooEmail = kId;
    w.ctx.settings.yahooPassword = kPassword;
    w.ctx.settings.proxy = w.sim.ProxySetting();
    w.ctx.settings.tourStyle = 0;

    const QDateTime now = QDateTime::currentDateTime();
    QVariantMap items;
    for (int i = 0; i < n; ++i)
        items.insert(QStringLiteral("y%1").arg(700000000 + i),
                     QVariantMap{{"title", QStringLiteral("巡回ベンチ %1").arg(i)},
                                 {"price", 1000},
                                 {"startPrice", 500},
                                 {"bids", 1},
                                 {"endsInSeconds", kLeadSeconds + i * spacing}});
    w.Scenario(QJsonObject::fromVariantMap(
        {{"accounts", QVariantMap{{"YAHOO", QVariantMap{{kId, kPassword}, {kSecondId, kPassword}}}}},
         {"items", items},
         {"latencyMs", latency}}));
    for (int i = 0; i < n; ++i) {
        const int t = w.AddTask(QStringLiteral("YAHOO"), QStringLiteral("y%1").arg(700000000 + i),
                                5000);
        BidTask& task = w.ctx.tasks.at(t);
        if (accountCount == 2 && i % 2 == 1) task.Account = kSecondId;
        task.EndTime = now.addSecs(kLeadSeconds + i * spacing);
        task.BidTime = kBidTime;
        task.Alarm = false;
    }

    HeadlessTourWindow window;
    HeadlessTray tray;
    HeadlessSound sound;
    w.ctx.accounts.ForRow(0) = {AccountEntry{kSecondId, kPassword, QString()}};
    EngineDeps env = w.yahoo->Env();
    env.accountBrowser = [&w](const QString& key) -> ScriptedBrowser* {
        return w.sessions->AccountSession(key);
    };
    // Each bid on a page of its own in its account's session, as the program bids.
    env.bidPage = [&w](const QString& account, const QString& task) -> ScriptedBrowser* {
        return w.sessions->BidPage(account, task);
    };
    env.releaseBidPage = [&w](const QString& task) { w.sessions->ReleaseBidPage(task); };
    YahooEngine yahoo(env);
    TimedEngine engine(yahoo);
    TourDeps deps = MakeTourDeps(
        w.ctx, window, tray, sound, nullptr,
        [&](const QString& site) -> BidEngine* {
            return site == QLatin1String("YAHOO") ? &engine : nullptr;
        },
        nullptr, nullptr, nullptr, [] { return 1; });
    w.ctx.settings.parallelBids = parallel;
    Tour tour(deps);
    QElapsedTimer whole;
    whole.start();
    if (!tour.StartTour(false)) {
        std::fprintf(stderr, "tour_sim_bench: the tour did not start\n");
        return 1;
    }
    QTimer watch;
    int mostBrowsers = 0;
    long long mostBrowserPssKb = 0;
    int watchTicks = 0;
    QObject::connect(&watch, &QTimer::timeout, &app, [&] {
        const std::vector<qint64> browsers = BrowserProcesses();
        mostBrowsers = std::max(mostBrowsers, int(browsers.size()));
        // The memory of this process and the engine's, once a second.
        if (watchTicks++ % 5 == 0) {
            long long pss = ProportionalKb(qint64(getpid()));
            for (const qint64 pid : browsers) pss += ProportionalKb(pid);
            mostBrowserPssKb = std::max(mostBrowserPssKb, pss);
        }
        if (!tour.IsRunning()) app.quit();
    });
    watch.start(200);
    QTimer::singleShot(qint64(kLeadSeconds + n * spacing + 120) * 1000, &app, &QApplication::quit);
    app.exec();

    int placed = 0;
    std::vector<double> lateMs, tookMs, beforeEndMs;
    std::map<QString, int> failures;
    for (int i = 0; i < n; ++i) {
        const auto it = engine.runs.find(i);
        if (it == engine.runs.end()) {
            ++failures[QStringLiteral("(never attempted)")];
            continue;
        }
        const TimedEngine::Run& r = it->second;
        const QDateTime moment = r.end.addSecs(-r.bidTime);
        lateMs.push_back(double(moment.msecsTo(r.start)));
        tookMs.push_back(double(r.ms));
        if (r.result == kBidPlaced) {
            ++placed;
            beforeEndMs.push_back(double(r.start.addMSecs(r.ms).msecsTo(r.end)));
        } else {
            ++failures[r.message.left(40)];
        }
    }
    std::printf("tour_sim_bench: %d auctions %d s apart, bid time %d s, latency %d ms, "
                "real WebEngine bid engine, tour on its own 1000 ms timer, PARALLEL BIDS %d\n",
                n, spacing, kBidTime, latency, parallel);
    std::printf("  bids in before the end: %d of %d (tour ran %.1f s, %d pre-displays, %d logins "
                "ahead, %d bids prepared, %d preparations that did not come through)\n",
                placed, n, double(whole.elapsed()) / 1000.0, engine.preDisplays, engine.loginsAhead,
                engine.preparations, engine.failedPreparations);
    std::printf("  bid start after its moment: median %.0f ms, p90 %.0f ms, max %.0f ms\n",
                Percentile(lateMs, 0.5), Percentile(lateMs, 0.9), Percentile(lateMs, 1.0));
    std::printf("  bid duration: median %.0f ms, p90 %.0f ms, max %.0f ms\n",
                Percentile(tookMs, 0.5), Percentile(tookMs, 0.9), Percentile(tookMs, 1.0));
    if (!engine.runs.empty()) {
        const double cpu = engine.lastBidCpuMs - engine.firstBidCpuMs;
        std::printf("  program CPU from the first bid to the last: %.0f ms in %lld ms (%.0f %% of "
                    "a core), %.1f ms per bid\n",
                    cpu, qint64(engine.bidSpanMs),
                    engine.bidSpanMs > 0 ? 100.0 * cpu / double(engine.bidSpanMs) : 0.0,
                    cpu / double(engine.runs.size()));
    }
    std::printf("  placed bids, margin before the end: median %.0f ms, min %.0f ms\n",
                Percentile(beforeEndMs, 0.5), Percentile(beforeEndMs, 0.0));
    if (qEnvironmentVariableIsSet("TOUR_BENCH_DEBUG"))
        for (int i = 0; i < n; ++i)
            if (engine.runs.count(i))
                std::printf("  task %d: end at the bid %s, after the run %s, state %d\n", i,
                            qPrintable(engine.runs[i].end.toString(Qt::ISODateWithMs)),
                            qPrintable(w.ctx.tasks.at(i).EndTime.toString(Qt::ISODateWithMs)),
                            int(w.ctx.tasks.at(i).State));
    for (const auto& [why, count] : failures)
        std::printf("  not placed: %d x %s\n", count, qPrintable(why));

    // The simulator's record: when each submission arrived, against the real end.
    const QJsonObject state =
        QJsonDocument::fromJson(w.sim.Get(QStringLiteral("/_sim/state"))).object()["items"].toObject();
    std::vector<double> arrivalMs;
    int inBeforeEnd = 0;
    int wrongAccount = 0;
    for (int i = 0; i < n; ++i) {
        const QJsonObject item = state[QStringLiteral("y%1").arg(700000000 + i)].toObject();
        const QDateTime end = QDateTime::fromString(item["end"].toString(), Qt::ISODateWithMs);
        const QJsonArray received = item["bidsReceived"].toArray();
        if (received.isEmpty() || !end.isValid()) continue;
        const QJsonObject first = received.first().toObject();
        for (const QJsonValue& b : received)
            if (b.toObject()["account"].toString() != (accountCount == 2 && i % 2 ? kSecondId : kId))
                ++wrongAccount;
        const QDateTime at = QDateTime::fromString(first["time"].toString(), Qt::ISODateWithMs);
        arrivalMs.push_back(double(end.addSecs(-kBidTime).msecsTo(at)));
        if (first["outcome"].toString() == QLatin1String("success") && at < end) ++inBeforeEnd;
    }
    std::printf("  the simulator's record: %d of %d bids taken before the end; submission arrival "
                "after the planned moment: median %.0f ms, p90 %.0f ms, min %.0f ms, max %.0f ms\n",
                inBeforeEnd, n, Percentile(arrivalMs, 0.5), Percentile(arrivalMs, 0.9),
                Percentile(arrivalMs, 0.0), Percentile(arrivalMs, 1.0));
    // How the arrivals spread: submissions per 100 ms after the planned moment (the earliest
    // bucket takes those before it).
    if (!arrivalMs.empty()) {
        std::vector<int> buckets;
        for (const double ms : arrivalMs) {
            const size_t b = size_t(std::max(0.0, ms) / 100.0);
            if (buckets.size() <= b) buckets.resize(b + 1, 0);
            ++buckets[b];
        }
        std::printf("  submissions arriving per 100 ms after the planned moment:");
        for (const int count : buckets) std::printf(" %d", count);
        std::printf("\n");
    }
    // What the simulator was asked from the first planned moment on: requests per bid and the
    // most asked paths (the request log holds the last 5000).
    {
        const QDateTime firstMoment = now.addSecs(kLeadSeconds - kBidTime);
        std::map<QString, int> byPath;
        int total = 0;
        for (const QJsonValue& v : w.sim.Requests()) {
            const QJsonObject r = v.toObject();
            if (QDateTime::fromString(r["time"].toString(), Qt::ISODateWithMs) < firstMoment)
                continue;
            QString path = r["path"].toString();
            if (path.startsWith(QLatin1String("/jp/auction/"))) path = QStringLiteral("/jp/auction/…");
            ++byPath[path];
            ++total;
        }
        std::vector<std::pair<int, QString>> top;
        for (const auto& [path, count] : byPath) top.emplace_back(count, path);
        std::sort(top.rbegin(), top.rend());
        std::printf("  requests to the simulator from the first moment on: %d (%.1f per bid):", total,
                    engine.runs.empty() ? 0.0 : double(total) / double(engine.runs.size()));
        for (size_t i = 0; i < top.size() && i < 8; ++i)
            std::printf(" %s %d", qPrintable(top[i].second), top[i].first);
        std::printf("\n");
    }
    std::printf("  accounts: %d, bids from another account than the task's: %d\n", accountCount,
                wrongAccount);
    std::printf("  peak resident memory %lld KiB, at most %d browser processes; with them, at "
                "most %lld KiB (proportional share, sampled once a second)\n",
                PeakResidentKb(), mostBrowsers, mostBrowserPssKb);
    return 0;
}
