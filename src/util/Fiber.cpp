#include "util/Fiber.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_FIBER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(QV_FIBER_ASAN)
#define QV_FIBER_ASAN 1
#endif

#ifdef QV_FIBER_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

namespace qv {

namespace {

thread_local Fiber* t_current = nullptr;

// The sanitizer is told of every switch of stacks, so that it checks each fiber's stack as a
// stack of its own and keeps its fake frames apart.
void StartSwitch(void** fakeStackSave, const void* bottom, std::size_t size) {
#ifdef QV_FIBER_ASAN
    __sanitizer_start_switch_fiber(fakeStackSave, bottom, size);
#else
    (void)fakeStackSave;
    (void)bottom;
    (void)size;
#endif
}

void FinishSwitch(void* fakeStackSave, const void** bottomOld, std::size_t* sizeOld) {
#ifdef QV_FIBER_ASAN
    __sanitizer_finish_switch_fiber(fakeStackSave, bottomOld, sizeOld);
#else
    (void)fakeStackSave;
    (void)bottomOld;
    (void)sizeOld;
#endif
}

} // namespace

struct Fiber::Impl {
    ucontext_t context{};
    ucontext_t caller{};
    void* mapping = nullptr; // guard page + stack
    std::size_t mappingBytes = 0;
    void* stack = nullptr;
    std::size_t stackBytes = 0;
    // The stack of whoever resumed the fiber last (for the switch back).
    const void* callerBottom = nullptr;
    std::size_t callerSize = 0;
};

Fiber::Fiber(std::function<void()> body, QString label, std::size_t stackBytes)
    : m_body(std::move(body)), m_label(std::move(label)), m_impl(std::make_unique<Impl>()) {
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t bytes = (std::max<std::size_t>(stackBytes, 64 * 1024) + page - 1) / page * page;
    // One page below the stack stays inaccessible: an overflow faults instead of writing into
    // whatever lies below. Pages are only backed once touched.
    m_impl->mappingBytes = bytes + page;
    m_impl->mapping = mmap(nullptr, m_impl->mappingBytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (m_impl->mapping == MAP_FAILED) std::abort();
    mprotect(m_impl->mapping, page, PROT_NONE);
    m_impl->stack = static_cast<char*>(m_impl->mapping) + page;
    m_impl->stackBytes = bytes;
}

Fiber::~Fiber() {
    if (m_started && !m_finished && !m_running) {
        // Suspended in a wait: every wait throws from here on, so the body unwinds and ends.
        Cancel();
        for (int i = 0; i < 1000 && !m_finished; ++i) Resume();
    }
    if (m_impl->mapping) munmap(m_impl->mapping, m_impl->mappingBytes);
}

Fiber* Fiber::Current() {
    return t_current;
}

void Fiber::Entry(unsigned lo, unsigned hi) {
    Fiber* f = reinterpret_cast<Fiber*>((std::uintptr_t(hi) << 32) | std::uintptr_t(lo));
    FinishSwitch(nullptr, &f->m_impl->callerBottom, &f->m_impl->callerSize);
    try {
        if (f->m_body) f->m_body();
    } catch (...) {
        // A cancellation (or anything else) ends the body here; nothing crosses the context.
    }
    f->m_finished = true;
    // The last switch away: the sanitizer drops this stack's fake frames (null save slot).
    StartSwitch(nullptr, f->m_impl->callerBottom, f->m_impl->callerSize);
    setcontext(&f->m_impl->caller);
    std::abort(); // not reached
}

void Fiber::Resume() {
    if (m_finished || m_running) return;
    if (!m_started) {
        m_started = true;
        getcontext(&m_impl->context);
        m_impl->context.uc_stack.ss_sp = m_impl->stack;
        m_impl->context.uc_stack.ss_size = m_impl->stackBytes;
        m_impl->context.uc_link = nullptr;
        const auto p = reinterpret_cast<std::uintptr_t>(this);
        makecontext(&m_impl->context, reinterpret_cast<void (*)()>(&Fiber::Entry), 2,
                    unsigned(p & 0xffffffffu), unsigned(p >> 32));
    }
    m_resumedFrom = t_current;
    t_current = this;
    m_running = true;
    void* fake = nullptr;
    StartSwitch(&fake, m_impl->stack, m_impl->stackBytes);
    swapcontext(&m_impl->caller, &m_impl->context);
    FinishSwitch(fake, nullptr, nullptr);
    m_running = false;
    t_current = m_resumedFrom;
    m_resumedFrom = nullptr;
    if (m_finished && m_onFinished) {
        // Moved out first: the callback may delete the fiber.
        const std::function<void()> done = std::move(m_onFinished);
        m_onFinished = nullptr;
        done();
    }
}

void Fiber::Yield() {
    Fiber* f = t_current;
    if (!f) return;
    void* fake = nullptr;
    StartSwitch(&fake, f->m_impl->callerBottom, f->m_impl->callerSize);
    swapcontext(&f->m_impl->context, &f->m_impl->caller);
    // Resumed, perhaps from another stack than the last time.
    FinishSwitch(fake, &f->m_impl->callerBottom, &f->m_impl->callerSize);
}

// ---------------------------------------------------------------------------------------------

EventWait::~EventWait() = default;

int EventWait::exec() {
    Fiber* fiber = Fiber::Current();
    m_quit = false;
    if (!fiber) {
        QEventLoop loop;
        m_loop = &loop;
        m_waiting = true;
        loop.exec();
        m_waiting = false;
        m_loop = nullptr;
        return m_quit ? 0 : -1;
    }
    if (fiber->Cancelled()) throw FiberCancelled{};
    ++m_round;
    m_fiber = fiber;
    m_waiting = true;
    m_resumeQueued = false;
    // Suspended until quit() queues the resumption (or the fiber is cancelled and resumed).
    while (!m_quit && !fiber->Cancelled()) Fiber::Yield();
    m_waiting = false;
    m_fiber = nullptr;
    if (!m_quit && fiber->Cancelled()) throw FiberCancelled{};
    return 0;
}

void EventWait::quit() {
    if (!m_waiting || m_quit) return;
    m_quit = true;
    if (m_loop) {
        m_loop->quit();
        return;
    }
    if (!m_fiber || m_resumeQueued) return;
    m_resumeQueued = true;
    // Resumed from the event loop, not from inside whatever emission called quit(): the code
    // that ended the wait finishes first, and the fiber goes on with a shallow stack below it.
    const quint64 round = m_round;
    QPointer<EventWait> self(this);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [self, round] {
            if (!self || self->m_round != round || !self->m_waiting || !self->m_fiber) return;
            self->m_fiber->Resume();
        },
        Qt::QueuedConnection);
}

void RunOnFiber(const QString& label, const std::function<void()>& work) {
    Fiber fiber(work, label);
    EventWait wait;
    fiber.SetOnFinished([&wait] { wait.quit(); });
    fiber.Resume();
    while (!fiber.Finished()) {
        if (wait.exec() < 0) break; // the program quits: the fiber is ended with its object
    }
}

void EndFiber(Fiber& fiber) {
    if (fiber.Finished() || fiber.IsRunning()) return;
    fiber.Cancel();
    for (int i = 0; i < 1000 && !fiber.Finished(); ++i) fiber.Resume();
}

} // namespace qv
