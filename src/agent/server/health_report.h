#pragma once
// The agent's full self-description, built fresh for every heartbeat, relay hello, "health"
// command and GET /health.
#include "base/agent_context.h"
#include "base/json.h"

#include <QDateTime>
#include <functional>
#include <qcorotask.h>

namespace lumivo {

class ApiClient;
class LinkStatus;
class Watchdog;

// The current UTC time as ISO 8601 with milliseconds (microseconds when not zero) and "Z".
QString isoUtcNow();

class HealthReport {
public:
    HealthReport(AgentContext& agent, ApiClient& api, LinkStatus& link, const Watchdog& watchdog, QDateTime startedAt)
        : m_agent(agent), m_api(api), m_link(link), m_watchdog(watchdog), m_startedAt(std::move(startedAt))
    {
    }

    QCoro::Task<Json> healthPayload();
    // Where the report reads whether an update installation is running.
    void setUpdatingFlag(std::function<bool()> updating) { m_updating = std::move(updating); }

private:
    AgentContext& m_agent;
    ApiClient& m_api;
    LinkStatus& m_link;
    const Watchdog& m_watchdog;
    QDateTime m_startedAt;
    std::function<bool()> m_updating;
};

} // namespace lumivo
