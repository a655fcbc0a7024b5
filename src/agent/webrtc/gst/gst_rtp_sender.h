#pragma once
// The sender of the screen track: its track and encoding parameters. The peer connection turns
// them into the video chain's settings whenever either changes.
#include "screen_track.h"
#include "video_branch.h"
#include "webrtc/engine.h"

#include <functional>
#include <memory>
#include <utility>

namespace lumivo::webrtc::gst {

// Bit rate until the session sets one.
inline constexpr int kDefaultBitrate = 2'000'000;

class GstRtpSender : public RtpSender {
public:
    explicit GstRtpSender(std::shared_ptr<ScreenTrack> track);
    ~GstRtpSender() override;

    SenderParameters parameters() const override { return m_parameters; }
    QCoro::Task<> setParameters(SenderParameters parameters) override;
    QCoro::Task<> replaceTrack(MediaTrackPtr track) override;
    MediaTrackPtr track() const override { return m_track; }

    // The chain's settings for the current track and parameters.
    VideoSettings videoSettings() const;
    std::shared_ptr<ScreenTrack> screenTrack() const { return m_track; }

    // Runs on every change of track, parameters or a track stopping.
    void setOnChanged(std::function<void()> onChanged) { m_onChanged = std::move(onChanged); }
    // Whether a track replaced the one sent before since the last call: a new track is a new
    // capture, so the connection starts its screen source afresh.
    bool takeTrackReplaced() { return std::exchange(m_trackReplaced, false); }

private:
    void watch(const std::shared_ptr<ScreenTrack>& track);
    void changed();

    std::shared_ptr<ScreenTrack> m_track;
    bool m_trackReplaced = false;
    SenderParameters m_parameters;
    std::function<void()> m_onChanged;
};

// The track as a screen track; throws ArgumentError for any other kind of track.
std::shared_ptr<ScreenTrack> asScreenTrack(const MediaTrackPtr& track);

} // namespace lumivo::webrtc::gst
