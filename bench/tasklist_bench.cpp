// Measures saving, loading and sorting a task list of 10,000 tasks, and the peak memory.
//   tasklist_bench [TASKS] [ROUNDS]
#include "app/AppContext.h"
#include "ports/HeadlessHost.h"
#include "app/TaskListCommands.h"

#include "util/TimeZone.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace qv;

namespace {

// Everything follows from n, so each run measures the same list. The end times step by 7919
// seconds modulo 864000: task 1 gets 7919 and task 110 gets 7090. The two numbers share no factor,
// so the first 864000 tasks all end at different times. The LL suffix keeps the product in 64
// bits; an int would overflow from n = 271182.
BidTask MakeTask(int n)
{
    BidTask t;
    t.Site = n % 5 == 0 ? QStringLiteral("RAKUTEN") : QStringLiteral("YAHOO");
    t.Title = QStringLiteral("ニコン F3 ボディ 中古 美品 #%1 送料無料").arg(n);
    t.AuctionKey = QStringLiteral("x%1").arg(100000000 + n);
    t.Url[0] = QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/") + t.AuctionKey;
    t.BidPrice = YenToCurrency(1000 + n);
    // End times spread over ten days in pseudo-random order.
    t.EndTime = QDateTime(QDate(2026, 12, 14), QTime(12, 0)).addSecs((n * 7919LL) % 864000);
    t.CurrentPrice = YenToCurrency(500 + n);
    t.Seller = QStringLiteral("seller%1").arg(n % 300);
    t.SellerLocation = QStringLiteral("東京都");
    return t;
}

// Sorts its own copy, so the caller's figures keep their round order. Seven values give the fourth
// smallest, and an even number gives the upper of the middle two. The vector must not be empty.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    QTemporaryDir dir;
    ManualClock clock;
    HeadlessHost host;
    AppContext ctx(clock, host);
    ctx.startup.dataFolder = dir.path();
    QDir().mkpath(ctx.startup.BackupFolder());
    for (int i = 0; i < count; ++i)
        ctx.tasks.AppendTask(MakeTask(i));
    // The list in creation order, copied back before the save and again before the sort.
    const std::vector<BidTask> original = ctx.tasks.Tasks();
    const QString path = ctx.startup.TaskListFolder() + QStringLiteral("/bench.qvtask");

    std::vector<double> save, load, sort, encode, decode;
    QByteArray bytes;
    for (int r = 0; r < rounds; ++r) {
        ctx.tasks.Tasks() = original;
        QElapsedTimer t;
        t.start();
        bytes = EncodeTaskList(ctx.tasks.Tasks());
        encode.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        DecodeTaskList(bytes);
        decode.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        // This has to come before the load, which reads the very file written here.
        if (!SaveTaskListFile(ctx, path, false)) {
            std::fprintf(stderr, "save failed\n");
            return 1;
        }
        save.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        if (!LoadTaskListFile(ctx, path, false, false, true)) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        load.push_back(t.nsecsElapsed() / 1e6);
        // Without this the sort would get whatever the load left in the list. The timer restarts
        // afterwards, so the copying is not counted.
        ctx.tasks.Tasks() = original;
        t.restart();
        ctx.tasks.SortByEndTime(clock.Now());
        sort.push_back(t.nsecsElapsed() / 1e6);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("tasks                     %d (file %lld bytes, %d rounds, medians)\n", count,
                static_cast<long long>(bytes.size()), rounds);
    std::printf("encode in memory          %8.2f ms\n", Median(encode));
    std::printf("decode in memory          %8.2f ms\n", Median(decode));
    std::printf("save (file, fsync, backup)%8.2f ms\n", Median(save));
    std::printf("load (file)               %8.2f ms\n", Median(load));
    std::printf("sort by end time          %8.2f ms\n", Median(sort));
    // Linux reports ru_maxrss in KiB, so 204800 prints as 200.0 MiB. It is the peak of the whole
    // process, including the spare copy of the list and the encoded bytes.
    std::printf("peak resident memory      %8.1f MiB\n", usage.ru_maxrss / 1024.0);
    return 0;
}
