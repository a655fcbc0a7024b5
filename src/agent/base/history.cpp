/*
 * Keeps the newest 80 history entries, each added at the front with AgentClock's local time.
 */
#include "base/history.h"

#include "base/clock.h"

namespace lumivo {

void History::add(const QString& message, const QString& entryLevel)
{
    m_entries.prepend({AgentClock::instance().nowLocal(), entryLevel, message});
    if (m_entries.size() > kCapacity)
        m_entries.resize(kCapacity);
}

} // namespace lumivo
