#pragma once
// Heartbeats, command polling and the venue's schedules over plain HTTP, so a paired agent stays
// manageable when the relay is unavailable.
#include "base/agent_context.h"
#include "base/json.h"

#include <QList>
#include <functional>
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
    // One heartbeat and at most one command. Never fails. While the previous poll still waits for
    // the server (heartbeat or next command) a new one is skipped; a command it fetched runs on
    // its own, so a long command does not stop the heartbeats.
    QCoro::Task<> pollCommand();
    // Never fails: on any failure the previous schedules stay. Skipped while the last one runs.
    QCoro::Task<> refreshSchedules();
    // Told after every heartbeat the server answered.
    void setHeartbeatListener(std::function<void()> listener) { m_onHeartbeat = std::move(listener); }
    QCoro::Task<> applyServerConsentPolicy(const Json& answer);

    const QList<Json>& schedules() const { return m_schedules; }
    const QString& scheduleVenueName() const { return m_scheduleVenueName; }

private:
    // Clears a busy flag when released or dropped.
    class InFlight {
    public:
        explicit InFlight(bool& flag) : m_flag(flag) { m_flag = true; }
        ~InFlight() { release(); }
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;
        void release()
        {
            if (m_held)
                m_flag = false;
            m_held = false;
        }

    private:
        bool& m_flag;
        bool m_held = true;
    };

    QCoro::Task<> pollOnce(const AgentConfig& config, InFlight& inFlight);
    // A tick found the last call still running: said once until a poll gets through again.
    void noteSkipped(const char* what);

    AgentContext& m_agent;
    ApiClient& m_api;
    HealthReport& m_health;
    Dispatcher& m_dispatcher;
    QList<Json> m_schedules;
    QString m_scheduleVenueName;
    std::function<void()> m_onHeartbeat;
    bool m_pollInFlight = false;
    bool m_schedulesInFlight = false;
    bool m_skipNoted = false;
};

} // namespace lumivo
