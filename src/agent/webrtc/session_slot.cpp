#include "webrtc/session_slot.h"

#include "base/errors.h"

namespace lumivo::webrtc {

QCoro::Task<std::shared_ptr<WebRtcSession>> SessionSlot::replace()
{
    if (!m_engine)
        throw StateError(QStringLiteral("webrtc engine unavailable in this build"));
    auto session = std::make_shared<WebRtcSession>(m_engine, m_callbacks.onConnectionChanged, m_callbacks.onInput,
                                                   m_callbacks.onLog, m_callbacks.spawn);
    // Stored before the old one is closed: a command arriving meanwhile then replaces or closes
    // this session instead of leaving a second one running unseen.
    const std::shared_ptr<WebRtcSession> old = std::exchange(m_session, session);
    if (old)
        co_await old->close();
    co_return session;
}

QCoro::Task<> SessionSlot::closeAndForget()
{
    const std::shared_ptr<WebRtcSession> session = std::exchange(m_session, nullptr);
    if (session)
        co_await session->close();
}

bool SessionSlot::closeWithoutWaiting()
{
    const std::shared_ptr<WebRtcSession> session = std::exchange(m_session, nullptr);
    if (!session)
        return false;
    QCoro::Task<> closing = session->close();
    if (m_callbacks.spawn)
        m_callbacks.spawn(std::move(closing));
    return true;
}

} // namespace lumivo::webrtc
