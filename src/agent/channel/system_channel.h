#pragma once
// The system channel between the agent's logic and the native host: a method name and one value
// in, one value out, or "not implemented". Both sides live in one process here, yet nothing but
// these calls crosses: the logic never sees host or X11 types.
#include "base/errors.h"
#include "base/json.h"

#include <QString>
#include <functional>

#include <qcorotask.h>

namespace lumivo {

inline constexpr char kSystemChannelName[] = "lumivo_remote_agent/system";

// One answer on the channel: a value, or the distinguished "not implemented".
struct ChannelReply {
    bool implemented = true;
    Json value;

    static ChannelReply notImplemented() { return {false, Json()}; }
    static ChannelReply of(Json value) { return {true, std::move(value)}; }
};

// The failure an agent-side caller sees when the host has no such method (or there is no host).
// Its text is the one controllers know; the roads add a plain one for people (commands/plain_failure.h).
class MissingHandlerError : public AgentError {
public:
    explicit MissingHandlerError(const QString& method, bool hostPresent = true)
        : AgentError(QStringLiteral("MissingPluginException(No implementation found for method %1 on channel %2)")
                         .arg(method, QLatin1String(kSystemChannelName))),
          m_method(method), m_hostPresent(hostPresent)
    {
    }
    const QString& method() const { return m_method; }
    // False when the agent runs without a native host at all.
    bool hostPresent() const { return m_hostPresent; }

private:
    QString m_method;
    bool m_hostPresent;
};

// What the host offers the logic.
class HostHandler {
public:
    virtual ~HostHandler() = default;
    virtual QCoro::Task<ChannelReply> handle(const QString& method, const Json& argument) = 0;
};

class SystemChannel {
public:
    using AgentHandler = std::function<ChannelReply(const QString& method, const Json& argument)>;

    explicit SystemChannel(HostHandler* host = nullptr) : m_host(host) {}

    void setHostHandler(HostHandler* host) { m_host = host; }

    // Logic -> host. With no host (a headless agent) every method is "not implemented".
    QCoro::Task<ChannelReply> invoke(const QString& method, const Json& argument = Json());
    // Logic -> host, failing with MissingHandlerError when the host does not implement `method`.
    QCoro::Task<Json> invokeOrThrow(const QString& method, const Json& argument = Json());

    // Host -> logic: tray and window events.
    void setAgentHandler(AgentHandler handler) { m_agent = std::move(handler); }
    bool hasAgentHandler() const { return static_cast<bool>(m_agent); }
    ChannelReply callAgent(const QString& method, const Json& argument = Json());

private:
    HostHandler* m_host = nullptr;
    AgentHandler m_agent;
};

} // namespace lumivo
