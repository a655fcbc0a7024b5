#include "app/agent_timers.h"

#include "base/clock.h"

#include <QRandomGenerator>

#include <cmath>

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

void AgentTimers::replaceSpread(TimerId id, std::chrono::milliseconds period, Tick tick)
{
    cancel(id);
    auto timer = std::make_unique<QTimer>();
    timer->setSingleShot(true);
    const qint64 scaled = AgentClock::instance().scaled(period).count();
    auto* raw = timer.get();
    QObject::connect(raw, &QTimer::timeout, raw, [raw, scaled, tick = std::move(tick)] {
        const double factor = 0.9 + 0.2 * QRandomGenerator::global()->generateDouble();
        raw->start(static_cast<int>(std::llround(static_cast<double>(scaled) * factor)));
        tick();
    });
    timer->start(static_cast<int>(std::llround(static_cast<double>(scaled) * QRandomGenerator::global()->generateDouble())));
    m_timers[id] = std::move(timer);
}

void AgentTimers::cancel(TimerId id) { m_timers.erase(id); }

void AgentTimers::cancelAll() { m_timers.clear(); }

bool AgentTimers::isActive(TimerId id) const
{
    const auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}

} // namespace lumivo
