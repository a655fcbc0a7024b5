#pragma once
// The relay: a WebSocket the paired agent keeps open to its server. The server pushes commands
// over it and gets each answer at once; the agent reconnects by itself after any loss.
#include "core/agent_context.h"
#include "core/json.h"
#include "server/relay_wakeup.h"

#include <QPointer>
#include <QWebSocket>
#include <chrono>
#include <memory>
#include <qcorotask.h>

namespace lumivo {

class ApiClient;
class BackgroundTasks;
class Dispatcher;
class HealthReport;
class RelayConnection;

class Relay {
public:
    Relay(AgentContext& agent, ApiClient& api, HealthReport& health, Dispatcher& dispatcher,
          BackgroundTasks& background);
    ~Relay();

    // Starts the relay loop unless one is already running in this process.
    void ensureRunning();
    bool running() const { return m_running; }

    // Runs until the configuration has no device id or token, or the relay is disabled.
    QCoro::Task<> runRelay();
    // The answer to one message from the server. Never fails.
    QCoro::Task<Json> handleRelayMessage(const Json& message);

    // Closes the open connection (if any) and waits for the close; the loop reconnects at once
    // under the configuration and server in force then.
    QCoro::Task<> closeSocket();
    // Ends the loop for good: the socket is dropped and any wait is cut short.
    void shutdown();

    QWebSocket* socket() const { return m_socket; }

private:
    // One connection from opening to its end; throws when a step fails. `config` is a copy: the
    // agent's record may be replaced while the connection is open.
    // Whether the server dropped the line right after the hello without sending anything (a
    // refused token, say): the next attempt then waits like after a failure.
    QCoro::Task<bool> runCycle(AgentConfig config);
    // Reports a failed cycle as its kind asks and returns how long to wait before the next one.
    std::chrono::milliseconds reportFailure(const std::exception& error, qint64 attemptStartedMs);
    // Waits a product delay, cut short by shutdown() or closeSocket().
    QCoro::Task<> pause(std::chrono::milliseconds productDelay);

    AgentContext& m_agent;
    ApiClient& m_api;
    HealthReport& m_health;
    Dispatcher& m_dispatcher;
    BackgroundTasks& m_background;
    QPointer<QWebSocket> m_socket;
    // The current connection, or the last one once it has ended.
    std::shared_ptr<RelayConnection> m_connection;
    RelayWakeup m_wake;
    bool m_running = false;
    bool m_shutdown = false;
    // The "no WebSocket, polling" note was shown since the last successful connection.
    bool m_noWebSocketNoted = false;
    // closeSocket() calls under way: the next cycle waits for them, so it sees what their
    // callers change right after the close (a reloaded configuration).
    int m_closing = 0;
    bool m_cutPause = false;
};

} // namespace lumivo
