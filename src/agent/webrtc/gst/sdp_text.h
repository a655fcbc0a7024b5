#pragma once
// Reading and writing SDP texts at the engine's edge.
#include <QString>
#include <gst/sdp/sdp.h>
#include <memory>
#include <optional>

namespace lumivo::webrtc::gst {

struct SdpMessageFree {
    void operator()(GstSDPMessage* message) const { gst_sdp_message_free(message); }
};
using SdpMessageRef = std::unique_ptr<GstSDPMessage, SdpMessageFree>;

// The parsed description; throws ArgumentError when `text` is not a session description with at
// least one media section (GStreamer's parser accepts nearly any text, so the shape is checked).
SdpMessageRef parseSdp(const QString& text);

QString sdpText(const GstSDPMessage* message);

} // namespace lumivo::webrtc::gst
