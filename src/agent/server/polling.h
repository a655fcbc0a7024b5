#pragma once
// Heartbeats, command polling and the venue's schedules over plain HTTP, so a paired agent stays
// manageable when the relay is unavailable.
#include "base/agent_context.h"
#include "base/json.h"

#include <QList>
#include <qcorotask.h>

namespace lumivo {

class ApiClient;
class Dispatcher;
class HealthReport;

class Poller {
public:
    Poller(AgentContext& agent, ApiClient& api, HealthReport& health, Dispatcher& dispatcher)
        : m_agent(agent), m_api(api), m_health(health), m_dispatcher(dispatcher)
    {
    }

    QCoro::Task<Json> heartbeatPayload();
    // One heartbeat and at most one command. Never fails.
    QCoro::Task<> pollCommand();
    // Never fails: on any failure the previous schedules stay.
    QCoro::Task<> refreshSchedules();
    QCoro::Task<> applyServerConsentPolicy(const Json& answer);

    const QList<Json>& schedules() const { return m_schedules; }
    const QString& scheduleVenueName() const { return m_scheduleVenueName; }

private:
    QCoro::Task<> pollOnce(const AgentConfig& config);

    AgentContext& m_agent;
    ApiClient& m_api;
    HealthReport& m_health;
    Dispatcher& m_dispatcher;
    QList<Json> m_schedules;
    QString m_scheduleVenueName;
};

} // namespace lumivo
