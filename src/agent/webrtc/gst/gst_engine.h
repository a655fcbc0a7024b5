#pragma once
// The WebRTC engine on GStreamer's webrtcbin: screens come from the host's display list and are
// captured from the X server named by DISPLAY.
#include "webrtc/engine.h"

#include <memory>

namespace lumivo {
class SystemChannel;
}

namespace lumivo::webrtc {

std::unique_ptr<Engine> createGstEngine(SystemChannel& channel);

} // namespace lumivo::webrtc
