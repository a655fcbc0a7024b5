#pragma once
// A screen as a media track: whose live picture, which rectangle of its desktop, how many frames
// a second. Nothing runs until a sender sends the track; the peer connection builds the capture
// from this description, and stop() tells that capture to stop feeding frames.
#include "live_screen.h"
#include "webrtc/engine.h"

#include <functional>
#include <optional>

namespace lumivo::webrtc::gst {

// A rectangle of the X desktop, in pixels.
struct DesktopRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

class ScreenTrack : public MediaTrack {
public:
    // `rect` none = the whole desktop.
    ScreenTrack(LiveScreenFactoryPtr screen, std::optional<DesktopRect> rect, int frameRate)
        : m_screen(std::move(screen)), m_rect(rect), m_frameRate(frameRate)
    {}

    QString kind() const override { return QStringLiteral("video"); }
    void stop() override;

    const LiveScreenFactoryPtr& screen() const { return m_screen; }
    const std::optional<DesktopRect>& rect() const { return m_rect; }
    int frameRate() const { return m_frameRate; }
    bool stopped() const { return m_stopped; }

    // Called once when the track is stopped; the sender that sends it sets this.
    void setOnStopped(std::function<void()> onStopped) { m_onStopped = std::move(onStopped); }

private:
    LiveScreenFactoryPtr m_screen;
    std::optional<DesktopRect> m_rect;
    int m_frameRate;
    bool m_stopped = false;
    std::function<void()> m_onStopped;
};

class ScreenStream : public MediaStream {
public:
    explicit ScreenStream(std::vector<MediaTrackPtr> video) : m_video(std::move(video)) {}
    std::vector<MediaTrackPtr> videoTracks() const override { return m_video; }
    std::vector<MediaTrackPtr> audioTracks() const override { return {}; }
    void dispose() override;

private:
    std::vector<MediaTrackPtr> m_video;
};

} // namespace lumivo::webrtc::gst
