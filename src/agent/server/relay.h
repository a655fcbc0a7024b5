#pragma once
// The relay: a WebSocket the paired agent keeps open to its server. The server pushes commands
// over it and gets each answer at once; the agent reconnects by itself after any loss.
#include "base/agent_context.h"
#include "base/json.h"
#include "server/relay_wakeup.h"

#include <QDeadlineTimer>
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
    // The server answered a heartbeat: a wait after a failure ends within a couple of seconds.
    void serverAnswered();

    QWebSocket* socket() const { return m_socket; }

private:
    enum class CycleEnd {
        ClosedFromHere, // closeSocket(): the next attempt goes at once
        ByTheServer,    // the server closed, the line died or a send failed
    };
    // One connection from opening to its end; throws when a step fails. `config` is a copy: the
    // agent's record may be replaced while the connection is open.
    QCoro::Task<CycleEnd> runCycle(AgentConfig config);
    // Reports a failed cycle as its kind asks and returns how long to wait before the next one.
    std::chrono::milliseconds reportFailure(const std::exception& error, qint64 attemptStartedMs);
    // The next wait after a failure or a close by the server, counting it.
    std::chrono::milliseconds nextRetryWait();
    // Waits a product delay, cut short by shutdown() or closeSocket(), and by serverAnswered()
    // when `shortenedByHeartbeat`.
    QCoro::Task<> pause(std::chrono::milliseconds productDelay, bool shortenedByHeartbeat);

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
    // Failed or cut-short connections in a row; reset by one that stayed open.
    int m_failures = 0;
    // The end of the wait under way (scaled), and whether a heartbeat may bring it forward.
    QDeadlineTimer m_pauseEnd;
    bool m_pauseShortenable = false;
};

} // namespace lumivo
