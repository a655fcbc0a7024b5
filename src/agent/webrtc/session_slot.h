#pragma once
// The agent's one WebRTC session ("rtcSession") and the engine that sessions are made with.
#include "webrtc/engine.h"
#include "webrtc/webrtc_session.h"

#include <memory>

#include <qcorotask.h>

namespace lumivo::webrtc {

class SessionSlot {
public:
    // What every new session is given.
    struct Callbacks {
        WebRtcSession::ConnectionChanged onConnectionChanged;
        WebRtcSession::Input onInput;
        WebRtcSession::Log onLog;
        Spawner spawn;
    };

    explicit SessionSlot(Callbacks callbacks) : m_callbacks(std::move(callbacks)) {}
    SessionSlot(const SessionSlot&) = delete;
    SessionSlot& operator=(const SessionSlot&) = delete;

    // The engine for sessions created from now on.
    void setEngine(std::unique_ptr<Engine> engine) { m_engine = std::move(engine); }
    bool hasEngine() const { return m_engine != nullptr; }

    // The current session, or none.
    const std::shared_ptr<WebRtcSession>& rtcSession() const { return m_session; }

    // Closes the current session (awaited) and stores a new one. Fails when this build has no
    // engine.
    QCoro::Task<std::shared_ptr<WebRtcSession>> replace();
    // Forgets the current session and closes it (awaited). Nothing to do without one.
    QCoro::Task<> closeAndForget();
    // Forgets the current session and closes it without waiting; returns whether one existed.
    bool closeWithoutWaiting();

private:
    Callbacks m_callbacks;
    std::shared_ptr<Engine> m_engine;
    std::shared_ptr<WebRtcSession> m_session;
};

} // namespace lumivo::webrtc
