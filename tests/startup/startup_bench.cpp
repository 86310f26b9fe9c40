// Start-up figures of the real program, each round in a fresh sandbox:
//   start      program start until its instance entry is published (browser sessions included)
//   refused    a second SINGLE start, from spawn until it has ended with its warning
//   hand-over  a context-menu start, from spawn until the running instance reports the address
// Usage: startup_bench [ROUNDS]   (default 5). Prints median and worst of each in milliseconds.
#include "ProgramSandbox.h"

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace qvstart;

namespace {

void Report(const char* name, std::vector<qint64> ms) {
    if (ms.empty()) {
        std::printf("%-10s no successful round\n", name);
        return;
    }
    std::sort(ms.begin(), ms.end());
    std::printf("%-10s median %5lld ms   worst %5lld ms   (%zu rounds)\n", name,
                static_cast<long long>(ms[ms.size() / 2]), static_cast<long long>(ms.back()),
                ms.size());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::vector<qint64> start, refused, handOver;
    for (int round = 0; round < rounds; ++round) {
        Sandbox box;
        box.Settings("[OPTION]\r\nMULTIPLEX=0\r\n");
        QElapsedTimer t;
        t.start();
        Running first(box, box.Program(), {});
        if (!first.WaitRegistered()) {
            std::fprintf(stderr, "round %d: the program did not start\n", round);
            continue;
        }
        start.push_back(t.elapsed());

        t.restart();
        const Finished second = RunToEnd(box, box.Program(), {});
        if (second.status == 3) refused.push_back(t.elapsed());

        const QString address = QStringLiteral("https://page.auctions.yahoo.co.jp/jp/auction/b%1")
                                    .arg(100000000 + round);
        t.restart();
        QProcess context;
        context.setProcessEnvironment(box.Env());
        context.start(box.Program(), {"/context", "contextmenu", "/url", address});
        if (RunUntil([&] { return first.Out().contains(address); }, 60000))
            handOver.push_back(t.elapsed());
        context.waitForFinished(60000);
        first.Terminate();
    }
    Report("start", start);
    Report("refused", refused);
    Report("hand-over", handOver);
    return start.empty() ? 1 : 0;
}
