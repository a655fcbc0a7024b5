/*
 * Serves every "now" and every delay from one process-wide clock that tests can shift, freeze and
 * speed up. Wall time is the real UTC reading, or the reading taken at freeze, plus the offset
 * from advance. Monotonic time is the timer started at construction plus that same offset, so
 * advancing moves deadlines too. sleepFor runs each delay through scaled.
 */
#include "base/clock.h"

#include "base/timer_timeout.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace lumivo {

AgentClock& AgentClock::instance()
{
    static AgentClock clock;
    return clock;
}

AgentClock::AgentClock() { m_monotonic.start(); }

QDateTime AgentClock::nowUtc() const { return QDateTime::fromMSecsSinceEpoch(nowUtcMicros() / 1000, Qt::UTC); }

QDateTime AgentClock::nowLocal() const { return nowUtc().toLocalTime(); }

qint64 AgentClock::realUtcMicros() const
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::microseconds>(now).count();
}

// The offset is kept in milliseconds, so it is multiplied by 1000 to match microseconds.
qint64 AgentClock::nowUtcMicros() const { return m_frozenMicros.value_or(realUtcMicros()) + m_offsetMs * 1000; }

qint64 AgentClock::monotonicMs() const { return m_monotonic.elapsed() + m_offsetMs; }

std::chrono::milliseconds AgentClock::scaled(std::chrono::milliseconds productDelay) const
{
    if (m_scale == 1.0)
        return productDelay;
    // Example: 60 s at scale 0.001 gives 60 ms; 100 ms gives 0.1, which rounds to 0 and is raised
    // to 1 ms.
    const double ms = std::round(static_cast<double>(productDelay.count()) * m_scale);
    return std::chrono::milliseconds(std::max<qint64>(1, static_cast<qint64>(ms)));
}

QString isoTimestamp(qint64 microsSinceEpoch, Qt::TimeSpec timeSpec)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(microsSinceEpoch / 1000, timeSpec);
    QString text = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    // QDateTime only holds milliseconds, so the rest is appended as three digits: 1500 µs past a
    // whole second gives ".001" then "500".
    if (const qint64 extra = microsSinceEpoch % 1000; extra != 0)
        text += QStringLiteral("%1").arg(extra, 3, 10, QLatin1Char('0'));
    return text;
}

void AgentClock::reset()
{
    m_offsetMs = 0;
    m_scale = 1.0;
    m_frozenMicros.reset();
}

QCoro::Task<> sleepFor(std::chrono::milliseconds productDelay)
{
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setSingleShot(true);
    timer.setInterval(AgentClock::instance().scaled(productDelay));
    timer.start();
    co_await timerTimeout(timer);
}

} // namespace lumivo
