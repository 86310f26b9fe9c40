#pragma once
// Small helpers of the window tests.
#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace qvtest {

// Lets events run until the condition holds or the time is up (for GoogleTest, where QTest's
// QTRY_ macros would report to QTest instead).
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace qvtest
