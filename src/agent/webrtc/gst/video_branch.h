#pragma once
// The capture and encoding chain of the one video sender, inside the peer connection's pipeline:
//
//   the host's live screen (whole desktop, frames only on change) → videocrop (the track's screen)
//   → videoscale → capsfilter (divisor) → videoconvert (threads) → I420 → queue (leaky, 2 buffers)
//   → valve (sending or not) → x264enc or vp8enc → rtph264pay or rtpvp8pay → webrtcbin
//
// Colour conversion runs once, after the crop and the scale, at the size that is encoded.
// Changing the screen, the divisor, the frame rate, the bit rate or sending on/off changes element
// properties while playing; nothing is renegotiated with the peer. The source always captures
// the whole desktop; videocrop picks the screen. The probes count encoded frames, read the sizes
// that webrtcbin's statistics lack, ask for a key frame every few seconds and turn the peer's
// key-frame requests into a fresh picture from the source, which sends nothing on a still screen.
// When the offer has the playout-delay header extension, every packet carries "no delay" and the
// answer names it: the browser shows each frame on arrival instead of holding it by the gap
// before it.
#include "gst_handles.h"
#include "live_screen.h"
#include "screen_track.h"
#include "video_codec.h"

#include <memory>
#include <optional>
#include <string>

namespace lumivo::webrtc::gst {

struct VideoSettings {
    std::optional<DesktopRect> rect; // none = the whole desktop
    int frameRate = 30;
    double scaleDownBy = 1.0;
    int bitrate = 2'000'000; // bits per second
    bool sending = true;
};

// What the probes saw, for the statistics.
struct VideoFacts {
    int sourceWidth = 0; // the captured screen
    int sourceHeight = 0;
    int frameWidth = 0; // what the encoder encodes
    int frameHeight = 0;
    quint64 framesEncoded = 0;
    quint64 keyFramesEncoded = 0; // resent ones included
    quint64 keyFramesResent = 0;  // a still screen's key frame sent again instead of encoded again
    quint64 capturedDropped = 0;  // frames the leaky queue dropped because encoding fell behind
    quint64 captureStarts = 0;    // times the screen source started streaming (restarts included)
};

// The crop and the encoded size of a screen on a desktop of `desktopWidth` x `desktopHeight`.
struct VideoGeometry {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width = 0, height = 0; // after the divisor
};
VideoGeometry videoGeometry(int desktopWidth, int desktopHeight, const std::optional<DesktopRect>& rect,
                            double scaleDownBy);

class VideoBranch {
public:
    // Builds the chain in `pipeline` and links it to a new sink pad of `webrtcbin`; throws when an
    // element is missing or a link fails (the pipeline is then left without the chain).
    VideoBranch(GstElement* pipeline, GstElement* webrtcbin, LiveScreenFactory& screen, VideoFormat format,
                const VideoSettings& settings);
    ~VideoBranch();
    VideoBranch(const VideoBranch&) = delete;
    VideoBranch& operator=(const VideoBranch&) = delete;

    // Applies new settings while the pipeline plays. A new screen or a resumed stream starts with
    // a key frame so the peer shows it whole at once.
    void apply(const VideoSettings& settings);
    // Stops the screen capture and starts it again (a new connection to the display), then asks
    // for a key frame: the recovery when no frame has been encoded for a while.
    void restartSource();
    VideoFacts facts() const;

    // The state the streaming threads share with the loop.
    struct Shared;

private:
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<LiveScreen> m_screen;
    GstElement* m_pipeline;
    std::vector<ElementRef> m_elements;
    SignalConnection m_overrun;
    PadRef m_webrtcPad;
};

} // namespace lumivo::webrtc::gst
