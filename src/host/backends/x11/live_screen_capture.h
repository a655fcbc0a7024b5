#pragma once
// The live picture of the X desktop for the WebRTC engine: a thread with its own connection
// waits for the server's damage reports and copies the root window through shared memory only
// when something changed (or the pointer moved), at most at the frame rate asked for. With
// nothing changing it repeats the last picture every few seconds, so the encoder's periodic key
// frame still reaches a peer that lost a packet. Frames go out of an appsrc without a copy: each
// buffer wraps one of a few shared-memory images that return to the pool when the encoder is
// done with them.
#include "webrtc/gst/live_screen.h"

#include <string>

namespace lumivo::host::x11 {

class LiveScreenCaptureFactory : public webrtc::gst::LiveScreenFactory {
public:
    explicit LiveScreenCaptureFactory(std::string displayName) : m_displayName(std::move(displayName)) {}

    bool canCapture() override;
    std::unique_ptr<webrtc::gst::LiveScreen> open() override;

private:
    std::string m_displayName;
};

} // namespace lumivo::host::x11
