#pragma once
// Waiting in tests for something that happens over the event loop.
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace qvtest {

// Lets events run until `done` holds or the deadline passes (a deadline, not a timing check);
// returns whether `done` holds.
template <typename Pred> bool RunUntil(Pred done, int deadlineMs = 10000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < deadlineMs) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

} // namespace qvtest
