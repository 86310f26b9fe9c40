#pragma once
// The one source of "now" for the program, injectable so that time rules are tested without
// sleeping.
#include <QDateTime>
#include <QElapsedTimer>

namespace qv {

class Clock {
public:
    virtual ~Clock() = default;
    // Local date-time.
    virtual QDateTime Now() const = 0;
    // Milliseconds of a monotonic counter (the uptime tick counter of the benchmark).
    virtual qint64 TickMs() const = 0;
};

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    qint64 TickMs() const override { return m_timer.elapsed() + 1; }

private:
    QElapsedTimer m_timer;
};

// A clock that only moves when told to (tests, benchmarks of time rules).
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime now = QDateTime(QDate(2026, 12, 14), QTime(12, 0, 0)))
        : m_now(std::move(now)) {}
    QDateTime Now() const override { return m_now; }
    qint64 TickMs() const override { return m_tick; }
    void Set(const QDateTime& now) { m_now = now; }
    void AdvanceMs(qint64 ms)
    {
        m_now = m_now.addMSecs(ms);
        m_tick += ms;
    }
    void SetTick(qint64 tick) { m_tick = tick; }

private:
    QDateTime m_now;
    qint64 m_tick = 1000;
};

} // namespace qv
