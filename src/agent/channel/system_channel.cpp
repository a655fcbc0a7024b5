/*
 * Routes calls between the logic and the host through the installed handlers, answering not
 * implemented when a side has none.
 */
#include "channel/system_channel.h"

namespace lumivo {

QCoro::Task<ChannelReply> SystemChannel::invoke(const QString& method, const Json& argument)
{
    if (!m_host)
        co_return ChannelReply::notImplemented();
    co_return co_await m_host->handle(method, argument);
}

QCoro::Task<Json> SystemChannel::invokeOrThrow(const QString& method, const Json& argument)
{
    ChannelReply reply = co_await invoke(method, argument);
    if (!reply.implemented)
        throw MissingHandlerError(method, m_host != nullptr);
    co_return std::move(reply.value);
}

ChannelReply SystemChannel::callAgent(const QString& method, const Json& argument)
{
    if (!m_agent)
        return ChannelReply::notImplemented();
    return m_agent(method, argument);
}

} // namespace lumivo
