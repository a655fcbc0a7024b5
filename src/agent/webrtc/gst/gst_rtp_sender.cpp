/*
 * Holds the screen track a sender sends and the single encoding it is sent with, and checks every
 * new set of parameters before storing it. Whenever the track, the parameters or the track's
 * stopped state changes, the sender runs its change callback. The holder of that callback then
 * reads videoSettings, which merges the track's rectangle and frame rate with the encoding's
 * limits. A callback on the track reports a stop, so the sender must clear that callback before it
 * drops the track.
 */
#include "gst_rtp_sender.h"

#include "core/errors.h"

#include <algorithm>
#include <cmath>

namespace lumivo::webrtc::gst {

std::shared_ptr<ScreenTrack> asScreenTrack(const MediaTrackPtr& track)
{
    // A null track also casts to null and throws here, which is why replaceTrack tests for null
    // before calling this.
    auto screen = std::dynamic_pointer_cast<ScreenTrack>(track);
    if (!screen)
        throw ArgumentError(QStringLiteral("only screen tracks of this engine can be sent"));
    return screen;
}

GstRtpSender::GstRtpSender(std::shared_ptr<ScreenTrack> track) : m_track(std::move(track))
{
    // One default encoding from the start, and setParameters keeps exactly one, so front() in
    // videoSettings always has an element.
    m_parameters.encodings.push_back(Encoding{});
    watch(m_track);
}

GstRtpSender::~GstRtpSender()
{
    if (m_track)
        m_track->setOnStopped({});
}

void GstRtpSender::watch(const std::shared_ptr<ScreenTrack>& track)
{
    if (!track)
        return;
    // The track holds the callback and the sender holds the track: only a plain pointer fits, and
    // the destructor and replaceTrack clear it.
    track->setOnStopped([this] { changed(); });
}

void GstRtpSender::changed()
{
    if (m_onChanged)
        m_onChanged();
}

QCoro::Task<> GstRtpSender::setParameters(SenderParameters parameters)
{
    // One stream, no simulcast: the number of encodings cannot change.
    if (parameters.encodings.size() != 1)
        throw ArgumentError(QStringLiteral("exactly one encoding is supported"));
    const Encoding& e = parameters.encodings.front();
    // The negated form also rejects NaN, because every comparison with NaN is false.
    if (!std::isfinite(e.scaleResolutionDownBy) || e.scaleResolutionDownBy < 1.0)
        throw ArgumentError(QStringLiteral("scaleResolutionDownBy must be 1 or more"));
    if (e.maxFramerate && (!std::isfinite(*e.maxFramerate) || *e.maxFramerate <= 0))
        throw ArgumentError(QStringLiteral("maxFramerate must be above 0"));
    if (e.maxBitrate && *e.maxBitrate <= 0)
        throw ArgumentError(QStringLiteral("maxBitrate must be above 0"));
    // Stored only after every check has passed, so a rejected call leaves the previous parameters
    // in place.
    m_parameters = std::move(parameters);
    changed();
    co_return;
}

QCoro::Task<> GstRtpSender::replaceTrack(MediaTrackPtr track)
{
    std::shared_ptr<ScreenTrack> screen = track ? asScreenTrack(track) : nullptr;
    // Replacing a track with itself, or null with null, changes nothing and does not run the
    // callback.
    if (screen == m_track)
        co_return;
    if (m_track)
        m_track->setOnStopped({});
    // Only a switch from one track to another counts: setting the first track or removing the
    // track does not, and an unclaimed flag is overwritten.
    m_trackReplaced = m_track && screen;
    m_track = std::move(screen);
    watch(m_track);
    changed();
}

VideoSettings GstRtpSender::videoSettings() const
{
    VideoSettings s;
    const Encoding& e = m_parameters.encodings.front();
    s.rect = m_track ? m_track->rect() : std::nullopt;
    const int trackRate = m_track ? m_track->frameRate() : 30;
    // The cap is floored and kept at 1 or more: a maxFramerate of 12.7 gives 12, and 0.5 gives 1.
    const int cap = e.maxFramerate ? std::max(1, static_cast<int>(std::floor(*e.maxFramerate))) : trackRate;
    // The encoding can only lower the track's rate: a track at 30 with maxFramerate 60 still sends
    // 30. Without a track, 30 is assumed.
    s.frameRate = std::max(1, std::min(trackRate, cap));
    s.scaleDownBy = e.scaleResolutionDownBy;
    s.bitrate = e.maxBitrate.value_or(kDefaultBitrate);
    s.sending = e.active && m_track && !m_track->stopped();
    return s;
}

} // namespace lumivo::webrtc::gst
