#pragma once
// The WebRTC engine on GStreamer's webrtcbin: screens come from the host's display list, their
// pictures from the live screen the host captures.
#include "live_screen.h"
#include "webrtc/engine.h"
#include "webrtc/ice_server_addresses.h"

#include <memory>

namespace lumivo {
class SystemChannel;
}

namespace lumivo::webrtc {

// `screen` null: the host has no picture to offer (no display), so there is nothing to capture.
// `lookup` turns the STUN and TURN servers' names into addresses before webrtcbin sees them.
std::unique_ptr<Engine> createGstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen,
                                        HostLookup lookup = systemHostLookup());

} // namespace lumivo::webrtc
