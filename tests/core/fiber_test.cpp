// Fibers and the one wait: waits inside fibers overlap instead of nesting, a wait outside any
// fiber nests an event loop as before, and a cancelled fiber unwinds.
#include "util/Fiber.h"
#include "util/File.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

using qv::EventWait;
using qv::Fiber;

// Runs the event loop until `done` holds or 5 s pass.
template <typename F>
void RunUntil(F done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

TEST(Fiber, WaitsOfTwoFibersOverlapAndEachGoesOnWhenItsOwnWaitEnds) {
    // Started first, waits longest; with nested waits the second could only go on after it.
    std::vector<QString> order;
    Fiber slow([&] {
        order.push_back(QStringLiteral("slow waits"));
        qv::WaitMs(300);
        order.push_back(QStringLiteral("slow done"));
    });
    Fiber quick([&] {
        order.push_back(QStringLiteral("quick waits"));
        qv::WaitMs(30);
        order.push_back(QStringLiteral("quick done"));
    });
    QElapsedTimer clock;
    clock.start();
    slow.Resume();
    quick.Resume();
    // Both are suspended in their waits; the thread is back here.
    EXPECT_FALSE(slow.Finished());
    EXPECT_FALSE(quick.Finished());
    EXPECT_EQ(Fiber::Current(), nullptr);
    RunUntil([&] { return slow.Finished() && quick.Finished(); });
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("slow waits"), QStringLiteral("quick waits"),
                                           QStringLiteral("quick done"), QStringLiteral("slow done")}));
    // Overlapped: the two waits took about the longer one, not their sum.
    EXPECT_LT(clock.elapsed(), 300 + 30 + 250);
}

TEST(Fiber, AWaitOutsideAnyFiberNestsAnEventLoopAndTellsHowItEnded) {
    EventWait wait;
    QTimer::singleShot(10, &wait, &EventWait::quit);
    EXPECT_EQ(wait.exec(), 0);
    // A quit before the exec does not end it (as with an event loop); the later quit does.
    EventWait late;
    late.quit();
    bool timerRan = false;
    QTimer::singleShot(30, &late, [&] {
        timerRan = true;
        late.quit();
    });
    EXPECT_EQ(late.exec(), 0);
    EXPECT_TRUE(timerRan);
}

TEST(Fiber, ASecondQuitNeverEndsTheFibersNextWait) {
    bool secondEnded = false;
    EventWait* firstWait = nullptr;
    EventWait* secondWait = nullptr;
    Fiber f([&] {
        EventWait first;
        firstWait = &first;
        first.exec();
        firstWait = nullptr;
        EventWait second;
        secondWait = &second;
        second.exec();
        secondWait = nullptr;
        secondEnded = true;
    });
    f.Resume();
    ASSERT_NE(firstWait, nullptr);
    firstWait->quit();
    firstWait->quit(); // twice: one resumption only
    RunUntil([&] { return secondWait != nullptr; });
    ASSERT_NE(secondWait, nullptr);
    // The events of the double quit have all run; the second wait still waits.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_FALSE(secondEnded);
    EXPECT_TRUE(secondWait->IsWaiting());
    secondWait->quit();
    RunUntil([&] { return f.Finished(); });
    EXPECT_TRUE(secondEnded);
}

TEST(Fiber, ACancelledFiberUnwindsItsStackAndReportsNoSuccess) {
    struct Guard {
        bool* flag;
        ~Guard() { *flag = true; }
    };
    struct Case {
        const char* what;
        bool destroyInstead; // destroyed while suspended, instead of cancelled and resumed
    };
    for (const Case c : {Case{"cancel and resume", false}, Case{"destroyed while suspended", true}}) {
        bool unwound = false;
        bool succeeded = false;
        bool sawCancel = false;
        auto f = std::make_unique<Fiber>([&] {
            Guard g{&unwound};
            try {
                qv::WaitMs(60000);
                succeeded = true;
            } catch (const qv::FiberCancelled&) {
                sawCancel = true;
                throw;
            }
        });
        f->Resume();
        ASSERT_FALSE(f->Finished()) << c.what;
        if (c.destroyInstead) {
            f.reset();
        } else {
            f->Cancel();
            f->Resume();
            EXPECT_TRUE(f->Finished()) << c.what;
        }
        EXPECT_TRUE(unwound) << c.what;
        EXPECT_TRUE(sawCancel) << c.what;
        EXPECT_FALSE(succeeded) << c.what;
    }
}

TEST(Fiber, AFiberKnowsItselfItsLabelAndRunsDeepCodeOnItsOwnStack) {
    Fiber* seen = nullptr;
    int depth = 0;
    // About 200 KB of frames.
    std::function<int(int)> deep = [&](int n) -> int {
        volatile char pad[2048];
        pad[0] = char(n);
        return n == 0 ? pad[0] : deep(n - 1) + 1;
    };
    Fiber f(
        [&] {
            seen = Fiber::Current();
            depth = deep(100);
            qv::WaitMs(5);
        },
        QStringLiteral("x123"));
    f.Resume();
    EXPECT_EQ(seen, &f);
    EXPECT_EQ(f.Label(), QStringLiteral("x123"));
    EXPECT_EQ(depth, 100);
    RunUntil([&] { return f.Finished(); });
    EXPECT_TRUE(f.Finished());
    // Finished fibers ignore further resumptions, and the finish callback ran once.
    int finishedCalls = 0;
    Fiber g([] {});
    g.SetOnFinished([&] { ++finishedCalls; });
    g.Resume();
    g.Resume();
    EXPECT_EQ(finishedCalls, 1);
}

TEST(Fiber, AFiberResumedFromInsideAnotherFibersNestedLoopGoesBackThere) {
    // Code on a fiber that nests an event loop of its own (not through EventWait) still lets
    // other fibers go on; each returns to where it was resumed from.
    std::vector<QString> order;
    Fiber inner([&] {
        qv::WaitMs(10);
        order.push_back(QStringLiteral("inner done"));
    });
    Fiber outer([&] {
        inner.Resume();
        QEventLoop nested;
        QTimer::singleShot(100, &nested, &QEventLoop::quit);
        nested.exec();
        order.push_back(QStringLiteral("outer done"));
    });
    outer.Resume();
    EXPECT_TRUE(outer.Finished());
    EXPECT_TRUE(inner.Finished());
    EXPECT_EQ(order, (std::vector<QString>{QStringLiteral("inner done"), QStringLiteral("outer done")}));
}

} // namespace
