#pragma once
// One clock for every "now" and every product delay, so tests can run a 60-second prompt or a
// 30-minute period in milliseconds without sleeping.
#include <QDateTime>
#include <QElapsedTimer>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class AgentClock {
public:
    static AgentClock& instance();

    QDateTime nowUtc() const;
    QDateTime nowLocal() const;
    // Microseconds since the epoch, UTC.
    qint64 nowUtcMicros() const;
    // Monotonic milliseconds for deadlines and ages.
    qint64 monotonicMs() const;

    // A product delay or period as the timers should run it.
    std::chrono::milliseconds scaled(std::chrono::milliseconds productDelay) const;

    // Test hooks: run every delay at `scale` times its product length, and move "now" forward.
    void setDelayScale(double scale) { m_scale = scale; }
    double delayScale() const { return m_scale; }
    void advance(std::chrono::milliseconds by) { m_offsetMs += by.count(); }
    // Test hook: the wall-clock "now" stands still (advance still moves it) until reset, so a test
    // can land exactly one second before a deadline however slow the machine is.
    void freeze() { m_frozenMicros = realUtcMicros(); }
    void reset();

private:
    AgentClock();
    qint64 realUtcMicros() const;
    QElapsedTimer m_monotonic;
    qint64 m_offsetMs = 0;
    double m_scale = 1.0;
    std::optional<qint64> m_frozenMicros;
};

// "yyyy-MM-ddTHH:mm:ss.mmm" (microseconds appended when not zero), no zone designator: a time
// in microseconds since the epoch, shown in UTC or in local time.
QString isoTimestamp(qint64 microsSinceEpoch, Qt::TimeSpec timeSpec);

// Waits a product delay (scaled) on a precise timer: QCoro's sleepFor may fire a little early.
QCoro::Task<> sleepFor(std::chrono::milliseconds productDelay);

} // namespace lumivo
