#pragma once
// Stackful contexts on the one user-interface thread, and the one wait the program uses.
//
// A Fiber runs a piece of sequential code (one bid: engine call and outcome handling) on a
// stack of its own. When that code waits (EventWait::exec), the fiber gives the thread back
// to whoever resumed it, normally the main event loop, instead of nesting an event loop on
// top of every other wait. So a later wait never holds an earlier one: each fiber goes on as
// soon as its own wait ends. There are no threads: fibers take turns on the main thread,
// switched only at their waits.
//
// EventWait is a drop-in for "QEventLoop loop; connect(..., &loop, quit); loop.exec()". Inside
// a fiber exec() suspends the fiber and quit() queues its resumption on the event loop; outside
// any fiber it nests a QEventLoop as before.
#include <QEventLoop>
#include <QObject>
#include <QString>
#include <cstddef>
#include <functional>
#include <memory>

namespace qv {

// Thrown out of EventWait::exec inside a fiber that was cancelled: the fiber's code unwinds
// (its destructors run) and ends. Code that catches everything ends at its own catch and is
// expected to report a failure, never a success.
struct FiberCancelled {};

class Fiber {
public:
    // The body runs on the first Resume. `label` names the fiber (the debug log prefixes the
    // lines written on it).
    explicit Fiber(std::function<void()> body, QString label = QString(),
                   std::size_t stackBytes = kDefaultStackBytes);
    // A fiber that started and has not finished is cancelled and run to its end first.
    ~Fiber();
    Fiber(const Fiber&) = delete;
    Fiber& operator=(const Fiber&) = delete;

    // Runs the fiber until it waits or ends. Does nothing when it has ended or is running.
    void Resume();
    // From inside a fiber: back to whoever resumed it. Outside a fiber: nothing.
    static void Yield();
    // The fiber the calling code runs on; null on the thread's own stack.
    static Fiber* Current();

    bool Started() const { return m_started; }
    bool Finished() const { return m_finished; }
    bool IsRunning() const { return m_running; }
    const QString& Label() const { return m_label; }

    // Every wait of the fiber from now on throws FiberCancelled. Resume it to let it unwind.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

    // Called (on the resumer's stack, after the switch back) when the body has ended.
    void SetOnFinished(std::function<void()> f) { m_onFinished = std::move(f); }

    static constexpr std::size_t kDefaultStackBytes = std::size_t(2) << 20;

private:
    struct Impl;
    static void Entry(unsigned lo, unsigned hi);

    std::function<void()> m_body;
    QString m_label;
    std::function<void()> m_onFinished;
    std::unique_ptr<Impl> m_impl;
    Fiber* m_resumedFrom = nullptr; // the fiber whose code resumed this one (null: the thread)
    bool m_started = false;
    bool m_finished = false;
    bool m_running = false;
    bool m_cancelled = false;
};

class EventWait final : public QObject {
public:
    EventWait() = default;
    ~EventWait() override;
    // Waits until quit(). Returns 0 when quit() ended it; -1 when the wait was ended by
    // something else (the application quitting under a nested loop).
    int exec();
    // Ends a wait in progress; ignored when no wait is in progress (like QEventLoop's, a quit
    // before exec does not end the exec that follows).
    void quit();
    bool IsWaiting() const { return m_waiting; }

private:
    QEventLoop* m_loop = nullptr; // outside a fiber
    Fiber* m_fiber = nullptr;     // inside one: the fiber suspended here
    quint64 m_round = 0;          // each exec is a round; a resumption queued for an old one is void
    bool m_waiting = false;
    bool m_quit = false;
    bool m_resumeQueued = false;
};

// Runs work on a fiber of its own named `label` and lets events run until it has ended (or the
// program quits under the wait: the fiber is ended with its object, its waits throwing).
void RunOnFiber(const QString& label, const std::function<void()>& work);
// Ends a fiber that waits (its waits throw from now on, so it unwinds); nothing for one that
// has ended or is running.
void EndFiber(Fiber& fiber);

} // namespace qv
