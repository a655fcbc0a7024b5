#pragma once
// Which codec the screen is sent with, chosen from the browser's offer: H.264 (x264, cheapest per
// frame) when the offer has an H.264 format whose decoder takes a constrained-baseline stream in
// fragmented packets, else VP8.
#include <gst/sdp/sdp.h>

#include <QString>
#include <optional>

namespace lumivo::webrtc::gst {

enum class VideoCodec { Vp8, H264 };

struct VideoFormat {
    VideoCodec codec = VideoCodec::Vp8;
    int payloadType = 0;
    // The offer's id for the playout-delay header extension; 0 when it has none.
    int playoutDelayExtension = 0;
};

// `h264Available`: whether the H.264 encoder is installed. None when the first video section
// offers neither codec in a usable form.
std::optional<VideoFormat> chooseVideoFormat(const GstSDPMessage* offer, bool h264Available);

// Whether an H.264 format's parameters ("profile-level-id=42e01f;packetization-mode=1;...")
// describe a decoder for what the encoder sends.
bool h264FormatUsable(const QString& fmtp);

// The RTP encoding name of the codec, as in SDP and RTP caps ("VP8", "H264").
QString encodingName(VideoCodec codec);

} // namespace lumivo::webrtc::gst
