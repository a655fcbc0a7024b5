#pragma once
// The browser's playout-delay RTP header extension, sent with the smallest limits (0 and 0): the
// sender asks the receiver to show every frame the moment it is decoded, instead of holding it
// back by its jitter estimate. A screen sends frames only when something changed, at irregular
// times; without this a browser treats those gaps as network jitter and delays the next change
// by about as long as the gap before it.
#include <gst/rtp/rtp.h>
#include <gst/sdp/sdp.h>

namespace lumivo::webrtc::gst {

inline constexpr const char* kPlayoutDelayUri = "http://www.webrtc.org/experiments/rtp-hdrext/playout-delay";

// The id ("a=extmap:ID URI") the offer's first video section gives the header extension `uri`, or
// 0 when it offers none (or an id outside 1..14, which a one-byte header cannot carry).
int offeredVideoExtensionId(const GstSDPMessage* offer, const char* uri);

// A new extension that writes "playout delay 0 to 0" with `id` into every packet; the caller owns
// the reference.
GstRTPHeaderExtension* makePlayoutDelayExtension(int id);

} // namespace lumivo::webrtc::gst
