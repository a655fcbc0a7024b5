#pragma once
// Where one screen change spends its time inside this process: a GStreamer tracer (hooks on
// every pad push, installed without GST_TRACERS) follows the first captured frame that shows an
// expected colour through the screen session's pipeline and stamps the wall-clock moment it
// leaves each stage:
//   captured  - out of the screen source (damage seen, screen copied)
//   converted - out of the queue before the encoder (cropped, scaled, converted, picked up)
//   encoded   - out of the encoder
//   payloaded - the frame's last RTP packet out of the payloader
//   sent      - the frame's last RTP packet handed to the ICE sink (after SRTP), i.e. on the wire
// The frame is followed by its timestamp up to the payloader and by its RTP timestamp after it
// (the RTP header stays readable after SRTP).
#include <cstdint>
#include <optional>

namespace lumivo::bench {

struct FrameStages {
    double captured = 0; // milliseconds since the epoch; 0 when the stage was not seen
    double converted = 0;
    double encoded = 0;
    double payloaded = 0;
    double sent = 0;
};

class FrameStageStamps {
public:
    // Installs the tracer once for the process (after gst_init).
    static FrameStageStamps& instance();

    // Follows the next captured frame whose pixel (x, y) of the whole desktop is within 40 of
    // `rgb` (0xRRGGBB) in every channel.
    void expect(int x, int y, std::uint32_t rgb);
    // What was stamped since expect(); following stops.
    FrameStages take();

private:
    FrameStageStamps() = default;
};

} // namespace lumivo::bench
