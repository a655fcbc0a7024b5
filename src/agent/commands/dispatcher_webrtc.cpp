// The WebRTC signalling commands: an offer starts (or restarts) the one screen session, a display
// command switches what it sends, bye ends it.
#include "base/agent_context.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "remote/capture_pipeline.h"
#include "remote/control_gate.h"
#include "commands/dispatcher.h"
#include "webrtc/session_slot.h"

namespace lumivo {

QCoro::Task<Json> Dispatcher::webrtcOffer(const QString&, const Json& payload)
{
    webrtc::SessionSlot& rtc = m_remote.rtc;
    // Only a controller still connected and in control may renew its session without the gates: a
    // session that failed, never connected or was ended at the site lets nobody in after it.
    const bool renewing = rtc.rtcSession() && m_remote.gate.rtcConnected() && m_remote.gate.controlActive();
    if (!renewing) {
        co_await m_remote.gate.ensureSiteCodeAllowed(payload);
        const bool allowed = co_await m_remote.gate.ensureControlAllowed(requesterName(payload));
        if (!allowed)
            throw TextError(controlRefusedText());
    } else {
        // The controller retries with a fresh offer; it was already let in.
        m_agent.addHistory(tr("WebRTC: offer 재수신 — 기존 세션 닫고 새로 만듦(컨트롤러 재시도)"), level::info);
    }
    const std::shared_ptr<webrtc::WebRtcSession> session = co_await rtc.replace();
    const std::optional<bool> locked = co_await m_remote.capture.wakeScreen();
    Json answer = co_await session->handleOffer(payload);
    answer["screenLocked"] = locked ? Json(*locked) : Json();
    co_return answer;
}

QCoro::Task<Json> Dispatcher::webrtcDisplay(const QString&, const Json& payload)
{
    const std::shared_ptr<webrtc::WebRtcSession> session = m_remote.rtc.rtcSession();
    if (!session)
        throw StateError(tr("활성 WebRTC 세션이 없습니다"));
    const int display = payload.contains("display") ? readDisplay(payload["display"]) : 1;
    co_await session->switchDisplay(display);
    Json result = Json::object();
    result["ok"] = true;
    result["display"] = display;
    result["displayCount"] = session->displayCount();
    co_return result;
}

QCoro::Task<Json> Dispatcher::webrtcBye(const QString&, const Json&)
{
    m_agent.addHistory(tr("WebRTC: bye 수신 — 컨트롤러가 세션 종료 요청"), level::info);
    m_remote.gate.setRtcConnected(false);
    co_await m_remote.rtc.closeAndForget();
    m_agent.notify();
    co_return Json{{"ok", true}};
}

} // namespace lumivo
