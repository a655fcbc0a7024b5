#include "app/agent_timers.h"

#include "base/clock.h"

namespace lumivo {

void AgentTimers::replace(TimerId id, std::chrono::milliseconds period, Tick tick)
{
    cancel(id);
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(AgentClock::instance().scaled(period));
    QObject::connect(timer.get(), &QTimer::timeout, timer.get(), tick);
    timer->start();
    m_timers[id] = std::move(timer);
    tick();
}

void AgentTimers::cancel(TimerId id) { m_timers.erase(id); }

void AgentTimers::cancelAll() { m_timers.clear(); }

bool AgentTimers::isActive(TimerId id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

} // namespace lumivo
