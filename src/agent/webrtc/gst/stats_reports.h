#pragma once
// webrtcbin's statistics as W3C-shaped reports. GStreamer names members with dashes and lacks
// several members the session reads; the missing ones come from the video chain's probes.
#include "base/json.h"
#include "video_branch.h"

#include <gst/gst.h>
#include <optional>
#include <vector>

namespace lumivo::webrtc::gst {

// Every report of a get-stats reply, members in camelCase, types as W3C names. Nested GStreamer
// structures (internal RTP source statistics) are left out.
std::vector<Json> statsReports(const GstStructure* reply);

struct SenderFacts {
    VideoFacts video;
    int frameRate = 0;
    // What limits the quality now: "cpu" when captured frames were dropped since the last
    // reading, "none" otherwise.
    QString qualityLimitationReason;
};

// Adds what webrtcbin does not report: a "media-source" for the screen, framesEncoded, the frame
// size and the limitation reason on the video "outbound-rtp" (one is made when webrtcbin has none
// yet), and "nominated" with "currentRoundTripTime" on the candidate pair (the round trip from
// "remote-inbound-rtp" when the pair has none).
void completeReports(std::vector<Json>& reports, const std::optional<SenderFacts>& sender, bool connected);

} // namespace lumivo::webrtc::gst
