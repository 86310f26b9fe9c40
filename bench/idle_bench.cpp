// The idle tour of TASKS tasks (default 10,000) in the whole program: the program itself runs
// in this process (Program, as main() runs it, with "/auto"), with its main window on the
// platform in use (offscreen unless QT_QPA_PLATFORM says otherwise) or with "/headless"; the
// site simulator runs as a process of its own, so its work is not counted. Every task is a
// Yahoo! auction ending two days to a month ahead (no bid moment comes near). After a warm-up
// of 5 s the program's CPU time (getrusage RUSAGE_SELF, user + system) over SECONDS seconds of
// wall time (default 30) is printed as the share of one core; the browser engine's own
// processes (the web pane, the pre-display page) are counted apart, from /proc.
//   idle_bench window|headless fresh|refresh [SECONDS [TASKS]]
// fresh:   every task's facts count as just read (its last refresh set ahead once the tour has
//          started), so the tour's steps run with no refresh due: only the idle step.
// refresh: the program's own pace: at the tour's start every task is due, and the tour reads
//          one task a second from the simulator (the pace the tour keeps with 10,000 tasks).
// IDLE_BENCH_PAINTS=1 also prints the paints by widget class.
// The start-up refresh of the list is switched off here (LAUNCH REFRESH=0); startrefresh_bench
// measures it.
#include "../tests/integration/SimPeer.h"
#include "app/AppContext.h"
#include "program/Program.h"
#include "program/ProgramWindow.h"
#include "tasks/TaskListFile.h"
#include "tour/Tour.h"
#include "ui/FormMain.h"
#include "util/Codec.h"
#include "util/Currency.h"
#include "util/TimeZone.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QEvent>
#include <QTimer>
#include <QWebEngineView>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/resource.h>
#include <unistd.h>

using namespace qv;

namespace {

double CpuSecondsSelf() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// CPU seconds (user + system) of the browser engine's processes below this one, from /proc.
double CpuSecondsEngine(int* processes) {
    std::map<qint64, qint64> parent;
    std::map<qint64, double> cpu;
    std::map<qint64, bool> engine;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (!ok) continue;
        QFile f(QStringLiteral("/proc/") + name + QStringLiteral("/stat"));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = f.readAll();
        const int close = stat.lastIndexOf(')');
        if (close < 0) continue;
        const QByteArray comm = stat.mid(stat.indexOf('(') + 1, close - stat.indexOf('(') - 1);
        // After ") ": state ppid ... utime (14th field) stime (15th).
        const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
        if (fields.size() < 13) continue;
        parent[pid] = fields[1].toLongLong();
        cpu[pid] = double(fields[11].toLongLong() + fields[12].toLongLong()) / tick;
        engine[pid] = comm.startsWith("QtWebEngineProc");
    }
    const qint64 self = getpid();
    double sum = 0;
    int n = 0;
    for (const auto& [pid, isEngine] : engine) {
        if (!isEngine) continue;
        qint64 p = parent[pid];
        for (int depth = 0; depth < 8 && p > 1 && p != self; ++depth) p = parent.count(p) ? parent[p] : 0;
        if (p != self) continue;
        sum += cpu[pid];
        ++n;
    }
    if (processes) *processes = n;
    return sum;
}

BidTask MakeTask(int i, const QDateTime& now, int count) {
    BidTask t;
    t.Site = QStringLiteral("YAHOO");
    t.AuctionKey = QStringLiteral("x%1").arg(700000000 + i);
    t.Title = QStringLiteral("ベンチ商品 %1").arg(i);
    t.Url[0] = QStringLiteral("http://page.auctions.yahoo.co.jp/jp/auction/") + t.AuctionKey;
    t.Url[1] = t.Url[0];
    // Two days to a month ahead: every refresh interval is the longest, no bid comes near.
    t.EndTime = now.addSecs(172800 + 3600 + qint64(i) * 2419200 / std::max(1, count));
    t.BidTime = 15;
    t.BidPrice = YenToCurrency(5000);
    t.CurrentPrice = YenToCurrency(1000 + i % 500);
    t.State = TaskState::Watching;
    t.Enabled = true;
    return t;
}

// Counts the paints of every widget while the figures are taken (the window must be drawn).
class PaintCounter final : public QObject {
public:
    long long paints = 0;
    // With IDLE_BENCH_PAINTS set: the paints by widget class, printed at the end.
    bool byClass = qEnvironmentVariableIsSet("IDLE_BENCH_PAINTS");
    std::map<QByteArray, long long> classes;
    // Top-level repaints (one per pass of the event loop that has something to draw): each is
    // a flush of the window to the screen, under X11 a composition of the whole window.
    long long windowUpdates = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest && o->isWidgetType() &&
            static_cast<QWidget*>(o)->isWindow())
            ++windowUpdates;
        if (e->type() != QEvent::Paint) return false;
        ++paints;
        if (byClass) ++classes[QByteArray(o->metaObject()->className())];
        return false;
    }
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char** argv) {
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray("window");
    const QByteArray pace = argc > 2 ? QByteArray(argv[2]) : QByteArray("fresh");
    const int seconds = argc > 3 ? std::max(1, atoi(argv[3])) : 30;
    const int count = argc > 4 ? std::max(1, atoi(argv[4])) : 10000;
    if ((mode != "window" && mode != "headless") || (pace != "fresh" && pace != "refresh")) {
        std::fprintf(stderr, "usage: idle_bench window|headless fresh|refresh [SECONDS [TASKS]]\n");
        return 2;
    }
    const bool headless = mode == "headless";
    const bool fresh = pace == "fresh";

    // A private home for the program: data, settings, cache, instance registry.
    char tmpl[] = "/tmp/idle_bench.XXXXXX";
    const char* root = mkdtemp(tmpl);
    if (!root) return 1;
    const QString home = QString::fromLocal8Bit(root);
    for (const char* sub : {"data", "config", "cache", "state", "runtime"}) QDir().mkpath(home + "/" + sub);
    QFile::setPermissions(home + "/runtime", QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                 QFileDevice::ExeOwner);
    qputenv("HOME", root);
    qputenv("XDG_DATA_HOME", (home + "/data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home + "/config").toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home + "/cache").toLocal8Bit());
    qputenv("XDG_STATE_HOME", (home + "/state").toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (home + "/runtime").toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program's main() does: the zone read once, the engine's diagnostics quiet.
    PinLocalTimeZone();
    QuietBrowserEngine(false);
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    // The simulator with the tasks' auctions, as a process of its own.
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<BidTask> tasks;
    QJsonObject items;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(MakeTask(i, now, count));
        items.insert(tasks.back().AuctionKey,
                     QJsonObject{{"title", tasks.back().Title},
                                 {"price", 1000 + i % 500},
                                 {"bids", i % 7},
                                 {"endsInSeconds", now.secsTo(tasks.back().EndTime)}});
    }
    const QString scenario = home + "/scenario.json";
    if (!WriteFile(scenario, QJsonDocument(QJsonObject{{"items", items}}).toJson())) return 1;

    // The program's argument words: "/auto" starts the tour once the program is up.
    std::vector<QByteArray> words{QByteArray(argv[0]), "/auto"};
    if (headless) words.push_back("/headless");
    std::vector<char*> args;
    for (QByteArray& w : words) args.push_back(w.data());
    int programArgc = int(args.size());
    args.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(programArgc, args.data());

    qvtest::SimPeer sim;
    QString error;
    if (!sim.Start(&error, {QStringLiteral("--scenario"), scenario})) {
        std::fprintf(stderr, "idle_bench: %s\n", qPrintable(error));
        return 1;
    }
    const QString data = home + "/data/Quorvin";
    const QString list = data + QStringLiteral("/タスクリスト/idle.qvtask");
    QDir().mkpath(data + QStringLiteral("/タスクリスト"));
    WriteFile(data + "/SiteHosts.INI", "[SCHEMES]\r\nDEFAULT=http\r\n");
    WriteFile(data + "/SYSTEM.INI", "[OPTION]\r\nPROXY=" + sim.ProxySetting().toLatin1() +
                                        "\r\nLAUNCH REFRESH=0\r\nTOUR STYLE=0\r\n[SYSTEM]\r\nLAST FILE=" +
                                        ToShiftJis(list) + "\r\n");
    if (!WriteTaskListFile(list, tasks)) {
        std::fprintf(stderr, "idle_bench: the task list cannot be written\n");
        return 1;
    }

    Program program;
    program.displayAvailable = true;
    PaintCounter paints;
    app.installEventFilter(&paints);
    bool started = false;
    int status = 1;
    double cpu0 = 0, engine0 = 0;
    qint64 requests0 = 0;
    QElapsedTimer wall;
    program.startTour = [&] {
        Tour* tour = program.GetTour();
        started = tour && tour->StartTour(true);
        if (!started) {
            std::fprintf(stderr, "idle_bench: the tour did not start\n");
            program.Quit();
            return;
        }
        if (fresh) {
            // Just read, as far as the tour can tell: no refresh falls due while we measure.
            const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
            for (BidTask& t : program.Context().tasks.Tasks()) t.LastTour = ahead;
        }
        QTimer::singleShot(5000, qApp, [&] {
            sim.ClearRequests();
            requests0 = 0;
            paints.paints = 0;
            paints.windowUpdates = 0;
            paints.classes.clear();
            cpu0 = CpuSecondsSelf();
            engine0 = CpuSecondsEngine(nullptr);
            wall.start();
            QTimer::singleShot(seconds * 1000, qApp, [&] {
                const double wallS = double(wall.nsecsElapsed()) / 1e9;
                const double cpu = CpuSecondsSelf() - cpu0;
                int engines = 0;
                const double engineCpu = CpuSecondsEngine(&engines) - engine0;
                const qint64 requests = sim.Requests().size() - requests0;
                const bool windowShown =
                    program.Window() && program.Window()->Form().isVisible();
                std::printf("\nidle_bench: %s, %s, %d tasks, %.1f s of wall time (platform %s%s)\n",
                            headless ? "headless" : "with the main window",
                            fresh ? "no refresh due" : "the tour's own refresh pace", count, wallS,
                            qPrintable(QGuiApplication::platformName()),
                            headless ? "" : (windowShown ? ", window shown" : ", window NOT shown"));
                std::printf("  program process: %.2f s CPU = %.2f %% of a core\n", cpu,
                            100.0 * cpu / wallS);
                std::printf("  browser engine processes (%d): %.2f s CPU = %.2f %% of a core\n",
                            engines, engineCpu, 100.0 * engineCpu / wallS);
                // A browser view in the window makes the platform compose the whole window
                // through OpenGL at every update (in software under Xvfb).
                if (!headless && program.Window())
                    std::printf("  browser views in the main window: %lld\n",
                                static_cast<long long>(program.Window()
                                                           ->Form()
                                                           .findChildren<QWebEngineView*>()
                                                           .size()));
                std::printf("  widget paints: %lld (%.1f a second)\n", paints.paints,
                            double(paints.paints) / wallS);
                std::printf("  window updates: %lld (%.1f a second)\n", paints.windowUpdates,
                            double(paints.windowUpdates) / wallS);
                for (const auto& [name, k] : paints.classes)
                    std::printf("    %s: %lld\n", name.constData(), k);
                std::printf("  requests the simulator received meanwhile: %lld (%.2f a second)\n",
                            static_cast<long long>(requests), double(requests) / wallS);
                std::fflush(stdout);
                status = 0;
                program.Quit();
            });
        });
    };
    program.Run(QCoreApplication::arguments().mid(1), QCoreApplication::applicationFilePath());
    sim.Stop();
    QDir(home).removeRecursively();
    std::fflush(stdout);
    // The browser engine's teardown at exit is not part of the figures.
    _exit(started ? status : 1);
}
