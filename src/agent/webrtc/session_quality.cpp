// The encoder side of a session: the sender's settings, the divisor fitted to the captured size,
// the statistics line every few seconds and the recovery when no frame is encoded.
#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "webrtc/encoder_settings.h"
#include "webrtc/stats_reports.h"
#include "webrtc/webrtc_session.h"

namespace lumivo::webrtc {

QCoro::Task<> WebRtcSession::tuneQuality(RtpSenderPtr sender)
{
    const auto self = shared_from_this();
    try {
        // Parameters are read from the sender, adjusted with the current divisor and written back;
        // a failure is only logged, so callers carry on.
        SenderParameters parameters = tunedParameters(sender->parameters(), m_scaleDownBy);
        co_await sender->setParameters(std::move(parameters));
        log(tr("화질 설정 적용(8Mbps, 해상도 우선)"));
    } catch (const std::exception& error) {
        log(tr("화질 설정 실패(무시): {0}", errorText(error)));
    } catch (...) {
        log(tr("화질 설정 실패(무시): {0}", QStringLiteral("unknown error")));
    }
}

QCoro::Task<> WebRtcSession::fitMacScale()
{
    const auto self = shared_from_this();
    if (!m_peerConnection || !m_videoSender)
        co_return;
    // Up to kSizeProbeTries reads, each after an rtcSizeProbe pause; a read that gives no size
    // moves on to the next try.
    for (int attempt = 0; attempt < kSizeProbeTries; ++attempt) {
        co_await sleepFor(delays::rtcSizeProbe);
        // The connection is read again after each pause because the session may have closed during
        // it.
        const PeerConnectionPtr connection = m_peerConnection;
        if (!connection)
            co_return;
        std::optional<QSize> size;
        try {
            const std::vector<Json> reports = co_await connection->stats();
            size = mediaSourceSize(reports);
        } catch (...) {
            // A failed read counts as a miss.
        }
        if (!size)
            continue;
        // The first measured size sets the divisor and retunes the sender, and the remaining tries
        // are skipped.
        m_scaleDownBy = screenScaleDownBy(size->width(), size->height());
        log(tr("화면 {0}x{1} → 인코더 배율 1/{2}", size->width(), size->height(),
               QString::number(m_scaleDownBy, 'f', 2)));
        if (const RtpSenderPtr sender = m_videoSender)
            co_await tuneQuality(sender);
        co_return;
    }
    // Every try missed, so m_scaleDownBy keeps the value it had.
    log(tr("화면 크기를 못 읽어 1/2 축소 유지"));
}

void WebRtcSession::startStatsLog()
{
    // Restarting resets the frame counter and the recovery steps, so each start gets a fresh fps
    // baseline and its own recovery budget.
    m_statsTimer.stop();
    m_previousFrames = 0;
    m_recoverySteps = 0;
    m_statsTimer.setTimerType(Qt::PreciseTimer);
    m_statsTimer.start(AgentClock::instance().scaled(delays::rtcStatsPeriod));
}

void WebRtcSession::stopStatsLog()
{
    m_statsTimer.stop();
}

QCoro::Task<> WebRtcSession::statsTick()
{
    const auto self = shared_from_this();
    try {
        const PeerConnectionPtr connection = m_peerConnection;
        if (!connection)
            co_return;
        const std::vector<Json> reports = co_await connection->stats();
        // The period is passed in whole seconds for the fps computation.
        const int periodSeconds = static_cast<int>(std::chrono::seconds(delays::rtcStatsPeriod).count());
        const StatsSummary summary = summarizeStats(reports, m_previousFrames, periodSeconds);
        if (!summary.line.isEmpty())
            log(summary.line);
        // Recovery runs only while the timer is active and at most kRecoveryStepsPerConnection
        // times per start, one step for each tick without frames.
        if (summary.noFramesEncoded && m_recoverySteps < kRecoveryStepsPerConnection && m_statsTimer.isActive()) {
            const int step = ++m_recoverySteps;
            co_await recoverNoFrames(step);
        }
    } catch (...) {
        // One missed line is not worth a failure; the next tick tries again.
    }
}

QCoro::Task<> WebRtcSession::recoverNoFrames(int step)
{
    const auto self = shared_from_this();
    const RtpSenderPtr sender = m_videoSender;
    if (!sender)
        co_return;
    // Step 1 lowers the resolution only when the divisor is below the unknown-size value, step 2
    // captures the current display again, and later steps do nothing.
    if (step == 1) {
        if (m_scaleDownBy < kUnknownSizeScaleDownBy) {
            log(tr("프레임 없음 — 인코더 배율을 1/2 로 낮춤"));
            m_scaleDownBy = kUnknownSizeScaleDownBy;
            co_await tuneQuality(sender);
        }
    } else if (step == 2) {
        log(tr("프레임 없음 — 화면 다시 캡처"));
        co_await replaceCapture(m_currentDisplay);
    }
}

} // namespace lumivo::webrtc
