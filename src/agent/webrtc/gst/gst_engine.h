#pragma once
// The WebRTC engine on GStreamer's webrtcbin: screens come from the host's display list, their
// pictures from the live screen the host captures.
#include "live_screen.h"
#include "webrtc/engine.h"

#include <memory>

namespace lumivo {
class SystemChannel;
}

namespace lumivo::webrtc {

// `screen` null: the host has no picture to offer (no display), so there is nothing to capture.
std::unique_ptr<Engine> createGstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen);

} // namespace lumivo::webrtc
