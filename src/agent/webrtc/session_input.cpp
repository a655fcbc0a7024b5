// Input from the controller's data channel: moves are coalesced, every other event is started at
// once without waiting for the previous one.
#include "webrtc/input_message.h"
#include "webrtc/webrtc_session.h"

namespace lumivo::webrtc {

void WebRtcSession::dispatchInput(const QByteArray& text)
{
    std::optional<InputMessage> message = parseInputMessage(text);
    if (!message)
        return;
    if (message->kind == u"move") {
        if (m_moves.push(std::move(message->event)))
            spawn(drainMoves());
        return;
    }
    spawn(runInput(std::move(message->kind), std::move(message->event)));
}

QCoro::Task<> WebRtcSession::runInput(QString kind, Json event)
{
    const auto self = shared_from_this();
    if (!m_onInput)
        co_return;
    try {
        co_await m_onInput(kind, event);
    } catch (...) {
        // The controller sees the effect or its absence; a failed event is not reported back.
    }
}

QCoro::Task<> WebRtcSession::drainMoves()
{
    const auto self = shared_from_this();
    const std::weak_ptr<WebRtcSession> weak = self;
    MoveCoalescer::Inject inject = [weak](const Json& move) -> QCoro::Task<> {
        const auto session = weak.lock();
        if (!session || !session->m_onInput)
            co_return;
        const QString kind = QStringLiteral("move");
        co_await session->m_onInput(kind, move);
    };
    co_await m_moves.drain(std::move(inject));
}

} // namespace lumivo::webrtc
