// The screen capture of a session: which screen source a display number means, the fallback to
// the default screen, and replacing the sent track when the display changes.
#include "base/delays.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "webrtc/encoder_settings.h"
#include "webrtc/media_release.h"
#include "webrtc/webrtc_session.h"

namespace lumivo::webrtc {

namespace {

// The limit is given in seconds, so 5000 ms reads "no answer within 5 s".
std::exception_ptr requestTimedOut(std::chrono::milliseconds limit)
{
    return std::make_exception_ptr(
        TimeoutError(QStringLiteral("no answer within %1 s").arg(std::chrono::duration<double>(limit).count())));
}

} // namespace

QCoro::Task<MediaStreamPtr> WebRtcSession::requestScreenMedia(Json constraints,
                                                              std::function<std::exception_ptr()> onTimeout)
{
    // A stream that arrives after the limit has expired is disposed, so a late capture is not left
    // running.
    const std::function<void(MediaStreamPtr&)> disposeLate = [](MediaStreamPtr& stream) { disposeQuietly(stream); };
    QCoro::Task<MediaStreamPtr> request = m_engine->screenMedia(std::move(constraints));
    MediaStreamPtr stream = co_await withTimeLimit(std::move(request), delays::rtcScreenRequest, std::move(onTimeout),
                                                   disposeLate, m_spawn);
    // A null stream counts as a failed capture.
    if (!stream)
        throw StateError(tr("화면 캡처 실패"));
    co_return stream;
}

QCoro::Task<MediaStreamPtr> WebRtcSession::captureScreen(int display, bool withAudio)
{
    // The shared pointer keeps the session alive across the awaits below.
    const auto self = shared_from_this();
    const std::vector<ScreenSource> sources = co_await m_engine->screenSources();
    const int count = static_cast<int>(sources.size());
    // An empty source list still records one display.
    m_displayCount = count == 0 ? 1 : count;
    QStringList described;
    for (const ScreenSource& source : sources)
        described << QLatin1Char('#') + source.id + QLatin1Char('(') + source.name + QLatin1Char(')');
    log(tr("화면 소스 {0}개: {1}", count, described.join(QStringLiteral(", "))));

    if (count > 0) {
        // Display numbers start at 1, and any number out of range falls back to the first source;
        // display 3 with 2 screens gives index 0.
        const int index = display >= 1 && display <= count ? display - 1 : 0;
        const QString sourceId = sources[static_cast<size_t>(index)].id;
        log(tr("선택 모니터 display={0} → idx={1}, source #{2}", display, index, sourceId));
        Json video = Json::object();
        // The exact deviceId pins the chosen source, and the frame rate comes from
        // kCaptureFrameRate.
        video["deviceId"] = Json{{"exact", sourceId.toStdString()}};
        video["mandatory"] = Json{{"frameRate", kCaptureFrameRate}};
        Json constraints = Json::object();
        constraints["video"] = std::move(video);
        constraints["audio"] = withAudio;
        QString failure;
        try {
            const std::function<std::exception_ptr()> onTimeout = [] {
                return requestTimedOut(delays::rtcScreenRequest);
            };
            QCoro::Task<MediaStreamPtr> chosen = requestScreenMedia(std::move(constraints), onTimeout);
            MediaStreamPtr stream = co_await std::move(chosen);
            // On success the stream is returned at once; any failure of the chosen source drops
            // through to the default screen below.
            co_return stream;
        } catch (const std::exception& error) {
            failure = errorText(error);
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        log(tr("선택 모니터(display={0}, #{1}) 캡처 실패/시간초과: {2} → 기본 화면으로 폴백", display, sourceId,
               failure));
    }

    // Reached when there are no sources or the chosen source failed; a plain video request leaves
    // the choice to the engine, and its failure goes to the caller.
    Json fallback = Json::object();
    fallback["video"] = true;
    fallback["audio"] = withAudio;
    const std::function<std::exception_ptr()> onTimeout = [] {
        return std::make_exception_ptr(StateError(tr("기본 화면 캡처 시간 초과")));
    };
    QCoro::Task<MediaStreamPtr> request = requestScreenMedia(std::move(fallback), onTimeout);
    co_return co_await std::move(request);
}

QCoro::Task<> WebRtcSession::replaceCapture(int n)
{
    const auto self = shared_from_this();
    // The sender is copied so it stays usable even if m_videoSender changes meanwhile; without a
    // sender there is nothing to swap.
    const RtpSenderPtr sender = m_videoSender;
    if (!sender)
        co_return;
    // The generation is compared after each await to notice a close or a new connection in
    // between, and the new stream is then disposed.
    const quint64 generation = m_generation;

    const std::function<void(MediaStreamPtr&)> disposeLate = [](MediaStreamPtr& stream) { disposeQuietly(stream); };
    const std::function<std::exception_ptr()> onTimeout = [] { return requestTimedOut(delays::rtcRecapture); };
    QCoro::Task<MediaStreamPtr> capture = captureScreen(n, false);
    // The whole capture, fallback included, is bounded by rtcRecapture on top of each request's
    // own limit.
    const MediaStreamPtr stream =
        co_await withTimeLimit(std::move(capture), delays::rtcRecapture, onTimeout, disposeLate, m_spawn);
    if (m_generation != generation) {
        disposeQuietly(stream);
        ensureNotClosedSince(generation);
    }
    const std::vector<MediaTrackPtr> videoTracks = stream->videoTracks();
    // A stream without video cannot replace the track being sent.
    if (videoTracks.empty()) {
        disposeQuietly(stream);
        throw StateError(tr("화면 캡처 실패"));
    }

    bool replaced = false;
    try {
        co_await sender->replaceTrack(videoTracks.front());
        // replaced stays false if the generation moved while replaceTrack ran.
        replaced = m_generation == generation;
    } catch (...) {
        // The old track is still being sent; the new capture must not run on unseen.
        disposeQuietly(stream);
        throw;
    }
    if (!replaced) {
        disposeQuietly(stream);
        ensureNotClosedSince(generation);
    }
    // The sender's settings are applied again for the new track, using the current m_scaleDownBy.
    co_await tuneQuality(sender);
    if (m_generation != generation) {
        disposeQuietly(stream);
        ensureNotClosedSince(generation);
    }

    // Only after the swap does the new stream become the session's capture, and the old stream's
    // video tracks are stopped.
    const MediaStreamPtr old = std::exchange(m_captureStream, stream);
    m_currentDisplay = n;
    if (!old)
        co_return;
    try {
        for (const MediaTrackPtr& track : old->videoTracks())
            stopQuietly(track);
        // The old stream is disposed only when it has no audio tracks; otherwise it is left
        // undisposed.
        if (old->audioTracks().empty())
            old->dispose();
    } catch (...) {
    }
}

QCoro::Task<> WebRtcSession::switchDisplay(int n)
{
    const auto self = shared_from_this();
    if (!m_peerConnection || !m_videoSender)
        throw StateError(tr("활성 WebRTC 세션이 없습니다"));
    // Switching to the display already shown does nothing.
    if (n == m_currentDisplay)
        co_return;
    log(tr("모니터 전환 → display={0} (트랙 교체)", n));
    // The divisor goes back to the unknown-size value until fitMacScale measures the new screen.
    m_scaleDownBy = kUnknownSizeScaleDownBy;
    co_await replaceCapture(n);
    co_await fitMacScale();
    log(tr("모니터 전환 완료 → display={0}", n));
}

} // namespace lumivo::webrtc
