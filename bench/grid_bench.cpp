// Measures the task grid with 10,000 tasks on the offscreen platform: the rebuild, the
// one-second display refresh on the user-interface thread (the model's remaining-time pass,
// then the repaint of the rows on screen whose text changed, as the event loop does it), the
// same with the texts written by the tour, and scrolling through the grid.
//   grid_bench [TASKS] [ROUNDS]
#include "store/Settings.h"
#include "ui/GridTask.h"
#include "util/Clock.h"
#include "util/PriceRules.h"
#include "util/TimeZone.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qv;

namespace {

const QDateTime kNow(QDate(2026, 12, 14), QTime(12, 0, 0));

BidTask MakeTask(int n) {
    BidTask t;
    t.Site = n % 5 == 0 ? QStringLiteral("RAKUTEN") : QStringLiteral("YAHOO");
    t.Title = QStringLiteral("ニコン F3 ボディ 中古 美品 ファインダー清掃済み #%1 送料無料").arg(n);
    t.AuctionKey = QStringLiteral("x%1").arg(100000000 + n);
    t.BidPrice = YenToCurrency(1000 + n);
    t.CurrentPrice = YenToCurrency(n % 7 == 0 ? 0 : 500 + n);
    t.BuyNowPrice = YenToCurrency(n % 3 == 0 ? 0 : 90000 + n);
    // One task in 20 ends within the hour (its text changes every second), the rest over
    // ten days; the list is ordered by end time, as the program keeps it.
    t.EndTime = kNow.addSecs(n % 20 == 0 ? 60 + n / 20 % 3000 : 3600 + (n * 86400LL) / 1000);
    t.State = qint16(n % 50 == 0 ? TaskState::Ended : n % 3 == 0 ? TaskState::Watching : 0);
    t.Enabled = n % 11 != 0;
    t.Quantity = n % 9 == 0 ? 2 : 1;
    t.Seller = QStringLiteral("seller%1").arg(n % 300);
    t.SellerLocation = QStringLiteral("東京都");
    return t;
}

struct Stats {
    double median, p90;
};

Stats Summarise(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 9 / 10)]};
}

// Counts the paints of the grid's rows.
class PaintCounter : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

double Ms(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    PinLocalTimeZone();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 60;

    ManualClock clock(kNow);
    TaskList tasks;
    for (int i = 0; i < count; ++i)
        tasks.AppendTask(MakeTask(i));
    std::sort(tasks.Tasks().begin(), tasks.Tasks().end(),
              [](const BidTask& a, const BidTask& b) { return a.EndTime < b.EndTime; });
    Settings settings;
    settings.dispBids = true;
    GridTask grid(tasks, settings, clock);
    grid.resize(1000, 700);
    grid.show();
    if (!QTest::qWaitForWindowExposed(&grid)) {
        std::fprintf(stderr, "the grid was not shown\n");
        return 1;
    }
    PaintCounter counter;
    grid.viewport()->installEventFilter(&counter);

    std::vector<double> rebuild;
    for (int r = 0; r < 5; ++r) {
        tasks.Tasks().front().AuctionKey += QLatin1Char('r'); // another list: a reset
        QElapsedTimer t;
        t.start();
        grid.RebuildTaskGrid();
        QCoreApplication::processEvents();
        rebuild.push_back(Ms(t));
    }
    grid.SetHideEnded(true);
    QElapsedTimer hideTimer;
    hideTimer.start();
    grid.RebuildTaskGrid();
    QCoreApplication::processEvents();
    const double hideMs = Ms(hideTimer);

    // The display refresh at the top of the list (where the soonest tasks are).
    std::vector<double> refresh, refreshAndPaint;
    int changedRows = 0;
    const int paintsBefore = counter.paints;
    for (int r = 0; r < rounds; ++r) {
        clock.AdvanceMs(1000);
        QElapsedTimer t;
        t.start();
        changedRows += grid.RefreshRemainingTimes(-1);
        refresh.push_back(Ms(t));
        QCoreApplication::processEvents();
        refreshAndPaint.push_back(Ms(t));
    }
    const int refreshPaints = counter.paints - paintsBefore;

    // The same with the texts written one by one, as the tour's remaining-time pass does.
    std::vector<double> tourPass;
    for (int r = 0; r < rounds; ++r) {
        clock.AdvanceMs(1000);
        const qint64 nowMs = clock.Now().toMSecsSinceEpoch();
        std::vector<qint64> ends(size_t(tasks.Count()));
        for (int i = 0; i < tasks.Count(); ++i)
            ends[size_t(i)] = tasks.at(i).EndTime.toMSecsSinceEpoch();
        QElapsedTimer t;
        t.start();
        for (int i = 0; i < tasks.Count(); ++i)
            grid.SetRemainingTimeText(i, RemainingTimeTextMs(ends[size_t(i)] - nowMs));
        grid.Model().FlushPending();
        QCoreApplication::processEvents();
        tourPass.push_back(Ms(t));
    }

    // Scrolling: a page at a time through the whole grid, then three rows at a time.
    QScrollBar* bar = grid.verticalScrollBar();
    std::vector<double> pages, steps;
    bar->setValue(0);
    QCoreApplication::processEvents();
    while (bar->value() < bar->maximum()) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + bar->pageStep());
        QCoreApplication::processEvents();
        pages.push_back(Ms(t));
    }
    bar->setValue(bar->maximum() / 2);
    QCoreApplication::processEvents();
    for (int r = 0; r < 200; ++r) {
        QElapsedTimer t;
        t.start();
        bar->setValue(bar->value() + 3);
        QCoreApplication::processEvents();
        steps.push_back(Ms(t));
    }
    // A whole repaint of the rows on screen, for comparison.
    std::vector<double> full;
    for (int r = 0; r < 50; ++r) {
        QElapsedTimer t;
        t.start();
        grid.viewport()->repaint();
        full.push_back(Ms(t));
    }

    const auto print = [](const char* what, const std::vector<double>& v) {
        const Stats s = Summarise(v);
        std::printf("%-52s median %8.3f ms   p90 %8.3f ms   (%zu runs)\n", what, s.median, s.p90,
                    v.size());
    };
    std::printf("grid_bench: %d tasks, %d visible rows, window 1000x700, offscreen\n", count,
                grid.viewport()->height() /
                    std::max(1, grid.verticalHeader()->defaultSectionSize()));
    print("rebuild (model reset, columns, rows, paint)", rebuild);
    std::printf("%-52s %8.3f ms\n", "rebuild with ended tasks hidden", hideMs);
    print("display refresh: model pass only", refresh);
    print("display refresh: model pass + repaint of changed", refreshAndPaint);
    std::printf("  %d rows changed per tick on average, %d paints in %d ticks\n",
                changedRows / std::max(1, rounds), refreshPaints, rounds);
    print("tour's pass: 10,000 texts written + repaint", tourPass);
    print("scroll one page + repaint", pages);
    print("scroll three rows + repaint", steps);
    print("full repaint of the visible rows", full);
    return 0;
}
