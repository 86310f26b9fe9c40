// Measures the results window over many ended tasks on the offscreen platform: from the open
// list's tasks to the window shown and painted (rows collected, sorted, monthly totals, the
// table and the bar chart drawn), and the same with the tasks read from a list file first, as
// "他のリストを読込" does.
//   results_bench [TASKS] [ROUNDS]     (default 10000 tasks, 7 rounds)
#include "BenchFigures.h"
#include "tasks/TaskListFile.h"
#include "ui/FormResults.h"
#include "util/TimeZone.h"

#include <QApplication>
#include <QDir>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace qv;

namespace {

const QDate kToday(2026, 12, 14);

std::vector<BidTask> EndedTasks(int n) {
    std::vector<BidTask> tasks;
    tasks.reserve(size_t(n));
    for (int k = 0; k < n; ++k) {
        BidTask t;
        t.Site = k % 4 == 0 ? QStringLiteral("RAKUTEN") : QStringLiteral("YAHOO");
        t.Title = QStringLiteral("ニコン F3 ボディ 中古 美品 ファインダー清掃済み #%1").arg(k);
        t.AuctionKey = QStringLiteral("x%1").arg(100000000 + k);
        t.BidPrice = YenToCurrency(1000 + k % 50000);
        // Spread over the last two years.
        t.EndTime = QDateTime(kToday, QTime(21, 0)).addSecs(-qint64(k) * 6311);
        const int kind = k % 10;
        SetTaskResult(t, kind < 4 ? AuctionResult::Won : kind < 9 ? AuctionResult::Lost : AuctionResult::Unknown,
                      kind < 9 ? std::optional<qint64>(800 + k % 40000) : std::nullopt);
        tasks.push_back(std::move(t));
    }
    return tasks;
}

bool OpenAndPaint(const std::vector<BidTask>& tasks, int expectedRows) {
    FormResults w(tasks, kToday, QString());
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) return false;
    // The first paint of the table and the chart.
    w.repaint();
    QCoreApplication::processEvents();
    return w.Model().rowCount() == expectedRows;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 7;
    const std::vector<BidTask> tasks = EndedTasks(n);
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("results.qvtask"));
    if (!WriteTaskListFile(list, tasks)) {
        std::fprintf(stderr, "results_bench: cannot write %s\n", qPrintable(list));
        return 1;
    }
    bool ok = true;
    OpenAndPaint(tasks, n); // warm-up: fonts, styles
    const qvbench::Figures open = qvbench::Measure(rounds, [&] { return OpenAndPaint(tasks, n); }, &ok);
    const qvbench::Figures fromFile = qvbench::Measure(
        rounds,
        [&] {
            FormResults w({}, kToday, QString());
            if (!w.AddListFile(list)) return false;
            w.show();
            if (!QTest::qWaitForWindowExposed(&w)) return false;
            w.repaint();
            QCoreApplication::processEvents();
            return w.Model().rowCount() == n;
        },
        &ok);
    std::printf("results window, %d ended tasks, %d rounds (goal: open under 300 ms)\n", n, rounds);
    std::printf("  open list -> shown and painted: median %.1f ms, mean %.1f, min %.1f, max %.1f\n",
                open.medianMs, open.meanMs, open.minMs, open.maxMs);
    std::printf("  list file read + shown and painted: median %.1f ms, mean %.1f, min %.1f, max %.1f\n",
                fromFile.medianMs, fromFile.meanMs, fromFile.minMs, fromFile.maxMs);
    if (!ok) {
        std::fprintf(stderr, "results_bench: a round did not show every row\n");
        return 1;
    }
    return 0;
}
