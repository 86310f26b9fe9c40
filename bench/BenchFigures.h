#pragma once
// The figures a benchmark prints for a series of timings: median, mean, minimum, maximum.
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace qvbench {

struct Figures {
    double medianMs = 0, meanMs = 0, minMs = 0, maxMs = 0;
};

// The figures of the timings `ms` (milliseconds; at least one).
inline Figures Summarise(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    Figures f;
    f.minMs = ms.front();
    f.maxMs = ms.back();
    f.medianMs = ms[ms.size() / 2];
    double sum = 0;
    for (double v : ms) sum += v;
    f.meanMs = sum / double(ms.size());
    return f;
}

// Times `rounds` runs of `run`; a run that returns false clears *allOk.
inline Figures Measure(int rounds, const std::function<bool()>& run, bool* allOk) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!run()) *allOk = false;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return Summarise(std::move(ms));
}

} // namespace qvbench
