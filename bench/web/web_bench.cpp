// Web-layer timings on loopback against the site simulator: a page load through the browser
// session, one element round trip, a direct fetch of the same page, and the text conversion of
// a 200 KB page. Prints medians and ratios; asserts nothing.
//   web_bench [rounds]
#include "web/PageFetcher.h"
#include "web/engine/BrowserSession.h"

#include "SimPeer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <unistd.h>
#include <vector>

using namespace qv;

namespace {

// Times each call of step and returns the median in milliseconds, taking the upper middle value
// for an even count: 30 rounds give the sixteenth smallest. A failed step still adds its time. The
// caller's failure counter is added to, not reset, so it runs on across the measurements.
double MedianMs(int rounds, const std::function<bool()>& step, int* failures) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        const bool ok = step();
        ms.push_back(t.nsecsElapsed() / 1e6);
        if (!ok) ++*failures;
    }
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 30;

    qvtest::SimPeer sim;
    QString error;
    if (!sim.Start(&error)) {
        std::fprintf(stderr, "web_bench: %s\n", qPrintable(error));
        return 1;
    }
    // The sessions and the direct fetcher share this jar, so both request the page with the same
    // cookies.
    SharedCookieJar jar;
    BrowserSessions sessions(&jar);
    BrowserSession& session = *sessions.BiddingBrowser;
    PageFetcher fetcher(&jar);
    const QString page = sim.Url(QStringLiteral("/_test/page?title=bench"));

    // Warm-up: the first page starts the engine's processes.
    session.NavigatePlain(page);
    // Waiting here keeps the process start out of the first measured load.
    session.WaitForPage(20000);

    int failures = 0;
    const double load = MedianMs(
        rounds,
        [&] {
            session.NavigatePlain(page);
            return session.WaitForPage(20000).contains(QStringLiteral("id=\"login\""));
        },
        &failures);
    // Works on the page left open by the last load above, so it has to follow that measurement.
    // One trip is a lookup plus a value read, and it passes when the field is empty.
    const double dom = MedianMs(
        rounds,
        [&] { return session.ValueOf(session.FindById(QStringLiteral("login"))).isEmpty(); },
        &failures);
    const double direct = MedianMs(
        rounds,
        [&] { return fetcher.DownloadDirect(page, QString(), 20000).contains("id=\"login\""); },
        &failures);
    // Fetched once, outside the timing, so only the conversion is measured.
    const QByteArray big =
        fetcher.DownloadDirect(sim.Url(QStringLiteral("/_test/big?kb=200")), QString(), 20000);
    // Runs a third of the rounds but at least one: 30 gives 10, and 2 gives 1.
    const double convert = MedianMs(
        std::max(1, rounds / 3), [&] { return !BytesToText(big).isEmpty(); }, &failures);

    std::printf("web_bench: %d rounds against the simulator on loopback\n", rounds);
    std::printf("  page load + WaitForPage      %8.2f ms (median)\n", load);
    std::printf("  element round trip           %8.2f ms (median)\n", dom);
    std::printf("  DownloadDirect of the page   %8.2f ms (median)\n", direct);
    std::printf("  BytesToText of %4lld KB        %8.2f ms (median)\n",
                static_cast<long long>(big.size() / 1024), convert);
    if (direct > 0) std::printf("  ratio page load / direct fetch   %6.1f\n", load / direct);
    if (dom > 0) std::printf("  ratio page load / element trip   %6.1f\n", load / dom);
    if (failures) std::printf("  failed steps: %d\n", failures);
    // Exit code 2 means some step failed, while 1 means the simulator did not start.
    return failures ? 2 : 0;
}
