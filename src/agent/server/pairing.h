#pragma once
// Pairing by install code: the server gives this machine its device id and token.
#include "base/agent_context.h"
#include "base/errors.h"

#include <functional>
#include <qcorotask.h>

namespace lumivo {

class ApiClient;

// A pairing the server answered with an error: keeps the HTTP status (0 = no connection) so a
// caller can tell a refusal from a server that is down.
class PairingError : public StateError {
public:
    PairingError(int statusCode, const QString& message) : StateError(message), m_statusCode(statusCode) {}
    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

class Pairing {
public:
    using Restart = std::function<QCoro::Task<>()>;
    using NoticeSink = std::function<void(const QString&)>;

    Pairing(AgentContext& agent, ApiClient& api, NoticeSink setNotice, Restart restart)
        : m_agent(agent), m_api(api), m_setNotice(std::move(setNotice)), m_restart(std::move(restart))
    {}

    // Completes once the configuration is saved and the agent has restarted. Fails with a state
    // error carrying the reason.
    QCoro::Task<> pairWithInstallCode(const QString& code, const QString& name);

private:
    AgentContext& m_agent;
    ApiClient& m_api;
    NoticeSink m_setNotice;
    Restart m_restart;
};

} // namespace lumivo
