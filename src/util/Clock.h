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
    // Milliseconds of a monotonic counter (the uptime tick counter of the benchmark). For the
    // system clock it counts from the system's start, so all processes share it (the web-API
    // call markers compare the ticks of several running instances).
    virtual qint64 TickMs() const = 0;
};

class SystemClock final : public Clock {
public:
    QDateTime Now() const override { return QDateTime::currentDateTime(); }
    // The monotonic clock's reading (on Linux: since the system started).
    qint64 TickMs() const override {
        QElapsedTimer now;
        now.start();
        return now.msecsSinceReference() + 1;
    }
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
