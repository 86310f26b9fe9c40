#pragma once
// Spaces out the calls to the sites' web services: per site, at least 1500 ms between two
// Rakuten calls and 1100 ms between two Yahoo! calls. In MULTI mode every running instance of
// the program takes part through empty marker files in the data folder's "Interval" folder
// (the name carries the information, ticks zero-padded to 10 digits):
//
//   "R" + tick + "." + id   the instance with this id waits to call the site (request marker)
//   "L" + tick + "." + id   the instance with this id called the site at this tick
//
// An id is the site letter ("Y" Yahoo!, "R" Rakuten) followed by the process id padded to 8
// digits; the site of a marker is the first letter of its extension. The waiting instance with
// the smallest request tick calls next, one interval after the latest last-call marker.
//
// Ticks are milliseconds since system start (Clock::TickMs of the system clock), the same in
// every process, so markers from before a restart of the system carry ticks "in the future"
// and are thrown away.
#include "store/RunMode.h"

#include <QHash>
#include <QString>
#include <functional>

namespace qv {

class Clock;

class ApiCallLimiter {
public:
    struct Options {
        RunMode runMode = RunMode::Single;
        QString markerFolder; // DataFolder + "/Interval"
        // 0: this process's id.
        qint64 processId = 0;
        // Running instances of the program, this one included. Empty: the live owners of
        // markers in the folder, plus this instance.
        std::function<int()> instanceCount;
        // Whether the process with this id still runs. Empty: asks the system.
        std::function<bool(qint64)> processAlive;
        // Waits while letting events run. Empty: WaitMs.
        std::function<void(qint64)> sleepMs;
        // Pause between two looks at the marker folder while another instance has its turn.
        int pollMs = 25;
        // Told when a call may go ahead: the site, the tick of the request marker it waited
        // with (0 outside MULTI mode) and the tick it was let go at. For logs and tests.
        std::function<void(const QString& site, qint64 requestTick, qint64 grantedTick)>
            onGranted;
    };

    explicit ApiCallLimiter(const Clock& clock);
    ApiCallLimiter(const Clock& clock, Options options);
    void Configure(Options options);
    const Options& Config() const { return m_options; }

    // MULTI mode only. Start-up removes every marker of this instance for the site; shut-down
    // removes them too, except a last-call marker younger than the interval (the others'
    // next call must still keep its distance from it).
    void IntervalStartup(const QString& site);
    void IntervalShutdown(const QString& site);

    // Returns when this instance may call the site; never fails.
    void BeginApiCall(const QString& site);
    // Records the call (the own last-call tick, and in MULTI mode the one last-call marker).
    void EndApiCall(const QString& site);

    // A waiting instance goes ahead only once its request marker is this old, and a request
    // marker whose file took longer than kCreateSlackMs to appear after its tick was read is
    // made again: so every instance with a smaller tick has its file in the folder before
    // anyone decides on the turn.
    static constexpr qint64 kSettleMs = 20;
    static constexpr qint64 kCreateSlackMs = 5;

    // 1500 for "RAKUTEN", 1100 for every other site.
    static qint64 IntervalMs(const QString& site);
    // "R" / "Y" + process id padded to 8 digits.
    QString OwnId(const QString& site) const;
    // The own last call's tick (0 before the first call).
    qint64 LastCallTick(const QString& site) const { return m_lastCall.value(SiteKey(site), 0); }
    // The tick of the request marker the last BeginApiCall waited with (MULTI mode; 0 else).
    qint64 LastRequestTick(const QString& site) const {
        return m_lastRequest.value(SiteKey(site), 0);
    }

private:
    static QString SiteKey(const QString& site);
    void Sleep(qint64 ms) const;
    void BeginMulti(const QString& site);
    void Granted(const QString& site, qint64 requestTick);

    const Clock& m_clock;
    Options m_options;
    QHash<QString, qint64> m_lastCall;
    QHash<QString, qint64> m_lastRequest;
};

} // namespace qv
