#include "server/relay_wakeup.h"

#include "base/timer_timeout.h"

#include <QTimer>

#include <algorithm>

namespace lumivo {

void RelayWakeup::wakeAll()
{
    // Each waiter owns a single-shot timer: waking restarts it at zero, so the waiter resumes
    // from the event loop and never inside the handler that woke it.
    for (QTimer* timer : m_waiters)
        timer->start(0);
}

QCoro::Task<> RelayWakeup::wait(std::optional<std::chrono::milliseconds> limit)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    m_waiters.push_back(&timer);
    if (limit)
        timer.start(std::max(*limit, std::chrono::milliseconds(0)));
    co_await timerTimeout(timer);
    std::erase(m_waiters, &timer);
}

} // namespace lumivo
