#include "server/relay.h"

#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/delays.h"
#include "l10n/tr.h"
#include "server/api_client.h"
#include "commands/dispatcher.h"
#include "commands/plain_failure.h"
#include "server/health_report.h"
#include "server/relay_connection.h"
#include "server/relay_frames.h"
#include "server/relay_retry.h"

#include <QDeadlineTimer>
#include <QWebSocket>

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// How long closeSocket() lets the closing handshake run before cutting the line.
constexpr auto kCloseHandshakeLimit = 3s;

QDeadlineTimer deadlineAfter(std::chrono::milliseconds productDelay)
{
    return QDeadlineTimer(AgentClock::instance().scaled(productDelay), Qt::PreciseTimer);
}

std::chrono::milliseconds remaining(const QDeadlineTimer& deadline)
{
    return std::chrono::milliseconds(deadline.remainingTime());
}

// The server answered the upgrade with a plain HTTP answer.
bool isNoWebSocket(const QString& failure)
{
    return failure.contains(QLatin1String("not upgraded to websocket"));
}

} // namespace

Relay::Relay(AgentContext& agent, ApiClient& api, HealthReport& health, Dispatcher& dispatcher,
             BackgroundTasks& background)
    : m_agent(agent), m_api(api), m_health(health), m_dispatcher(dispatcher), m_background(background)
{}

Relay::~Relay() = default;

void Relay::ensureRunning()
{
    if (m_running || m_shutdown)
        return;
    // Tracked with the agent's other background work, so the agent outlives the loop.
    m_background.spawn(runRelay());
}

QCoro::Task<> Relay::runRelay()
{
    if (m_running || m_shutdown)
        co_return;
    m_running = true;
    while (!m_shutdown) {
        while (m_closing > 0 && !m_shutdown)
            co_await m_wake.wait();
        // The configuration in force now: a restart or a settings change may have replaced it.
        const AgentConfig* current = m_agent.config();
        if (m_shutdown || !current || current->deviceId.isEmpty() || current->token.isEmpty() || !current->relayEnabled)
            break;

        std::optional<std::chrono::milliseconds> wait;
        bool shortenable = true;
        const qint64 startedMs = AgentClock::instance().monotonicMs();
        try {
            // Stored first: GCC 12 miscompiles a co_await inside an if condition.
            const CycleEnd end = co_await runCycle(*current);
            if (end == CycleEnd::ByTheServer)
                wait = nextRetryWait();
        } catch (const std::exception& error) {
            if (m_connection)
                m_connection->close();
            if (!m_shutdown) {
                wait = reportFailure(error, startedMs);
                // A server without WebSocket answers heartbeats all along: its wait stays long.
                shortenable = !isNoWebSocket(errorText(error));
            }
        }
        if (wait)
            co_await pause(*wait, shortenable);
    }
    m_running = false;
}

QCoro::Task<Relay::CycleEnd> Relay::runCycle(const AgentConfig config)
{
    m_cutPause = false;
    const QString url = relayWsUrl(m_api.effectiveApiUrl(&config), config.deviceId);

    auto connection = std::make_shared<RelayConnection>(m_wake);
    m_connection = connection;
    m_socket = connection->socket();
    const bool opened = co_await connection->open(QUrl(url), config.insecureTls,
                                                  [this](const QString& host) { m_api.noteInsecureHost(host); });
    if (!opened)
        co_return CycleEnd::ClosedFromHere;

    Json payload = Json::object();
    payload["role"] = "agent";
    payload["deviceId"] = toJson(config.deviceId);
    payload["token"] = toJson(config.token);
    payload["capabilities"] = co_await m_health.healthPayload();
    const Json hello = {{"type", "agent.hello"}, {"payload", std::move(payload)}};
    const qint64 openedAt = AgentClock::instance().monotonicMs();
    int handled = 0;
    if (connection->send(relayFrameText(hello))) {
        m_agent.addHistory(tr("Relay 연결됨: {0}", url), level::ok);
        m_api.noteOnline();
        m_noWebSocketNoted = false;

        // One message at a time: the next one is read only after the answer to this one is out.
        while (const std::optional<QString> text = co_await connection->nextMessage()) {
            const Json answer = co_await handleRelayMessage(parseRelayMessage(*text));
            ++handled;
            if (!connection->send(relayFrameText(answer)))
                break; // closed meanwhile: the answer is dropped
        }
    }
    // The connection ended (closed by the server or from here, or a send failed); the note about
    // polling may be shown again.
    connection->abort();
    m_noWebSocketNoted = false;
    if (m_cutPause)
        co_return CycleEnd::ClosedFromHere;
    // A line that stayed open starts the failure count anew; one dropped at once (a refused
    // token, say) counts as a failure, so such a server is not hammered.
    const qint64 lived = AgentClock::instance().monotonicMs() - openedAt;
    if (handled > 0 || lived >= AgentClock::instance().scaled(delays::relayStableConnection).count())
        m_failures = 0;
    co_return CycleEnd::ByTheServer;
}

std::chrono::milliseconds Relay::nextRetryWait()
{
    const std::chrono::milliseconds wait = relayRetryDelay(m_failures, retrySpread());
    m_failures = std::min(m_failures + 1, 16);
    return wait;
}

std::chrono::milliseconds Relay::reportFailure(const std::exception& error, qint64 attemptStartedMs)
{
    const QString text = errorText(error);
    if (isNoWebSocket(text)) {
        if (!m_noWebSocketNoted) {
            m_agent.addHistory(
                tr("Relay 미사용 — 폴링 모드로 동작 중. 60초마다 relay 재접속을 시도합니다. (서버 ws 응답: {0})", text),
                level::info);
            m_agent.notify();
            m_noWebSocketNoted = true;
        }
        // The minute stays; only its phase is spread across a fleet.
        return spreadWait(delays::relayNoWebSocketRetry, retrySpread());
    }
    if (isConnectivityError(error)) {
        m_api.noteOffline(attemptStartedMs);
        return nextRetryWait();
    }
    m_agent.setLastError(text);
    m_agent.addHistory(tr("Relay 오류: {0}", text), level::error);
    m_agent.notify();
    return nextRetryWait();
}

QCoro::Task<> Relay::pause(std::chrono::milliseconds productDelay, bool shortenedByHeartbeat)
{
    m_cutPause = false;
    m_pauseEnd = deadlineAfter(productDelay);
    m_pauseShortenable = shortenedByHeartbeat;
    while (!m_shutdown && !m_cutPause && !m_pauseEnd.hasExpired())
        co_await m_wake.wait(remaining(m_pauseEnd));
    m_pauseShortenable = false;
}

void Relay::serverAnswered()
{
    if (!m_pauseShortenable || m_pauseEnd.hasExpired())
        return;
    const QDeadlineTimer sooner = deadlineAfter(randomWaitBelow(delays::relayRetryAfterHeartbeat));
    if (sooner.deadline() < m_pauseEnd.deadline()) {
        m_pauseEnd = sooner;
        m_wake.wakeAll();
    }
}

QCoro::Task<Json> Relay::handleRelayMessage(const Json& message)
{
    const auto idMember = message.find("id");
    const Json id = idMember != message.end() ? *idMember : Json();
    const QString type = memberText(message, "type");
    const Json payload = memberObject(message, "payload");

    Json answer = Json::object();
    answer["id"] = id;
    answer["type"] = "result";
    try {
        Json result = {{"pong", true}};
        if (type != u"ping")
            result = co_await m_dispatcher.executeCommand(type, payload);
        answer["ok"] = true;
        answer["result"] = std::move(result);
    } catch (const std::exception& error) {
        answer["ok"] = false;
        answer["result"] = withFailure(Json::object(), error);
    }
    co_return answer;
}

QCoro::Task<> Relay::closeSocket()
{
    // A pending retry wait ends too, so a changed setting takes effect at once.
    m_cutPause = true;
    m_wake.wakeAll();
    const std::shared_ptr<RelayConnection> connection = m_connection;
    if (!connection || connection->ended())
        co_return;

    ++m_closing;
    connection->close();
    const QDeadlineTimer deadline = deadlineAfter(kCloseHandshakeLimit);
    while (!connection->ended() && !deadline.hasExpired())
        co_await m_wake.wait(remaining(deadline));
    if (!connection->ended())
        connection->abort();
    --m_closing;
    m_wake.wakeAll();
}

void Relay::shutdown()
{
    m_shutdown = true;
    if (m_connection)
        m_connection->abort();
    m_wake.wakeAll();
}

} // namespace lumivo
