#pragma once
// The live picture of a Wayland desktop for the WebRTC engine: a thread with its own connection
// asks the compositor for each output's next changed frame (screencopy with damage), so a still
// screen costs no copies, and lays the outputs out at their logical positions into one picture of
// the whole layout, pushed out of an appsrc at most at the frame rate asked for. With nothing
// changing it repeats the last picture every few seconds, so the encoder's periodic key frame still
// reaches a peer that lost a packet.
#include "webrtc/gst/live_screen.h"

#include <string>

namespace lumivo::host::wayland {

class LiveScreenCopyFactory : public webrtc::gst::LiveScreenFactory {
public:
    explicit LiveScreenCopyFactory(std::string displayName) : m_displayName(std::move(displayName)) {}

    bool canCapture() override;
    std::unique_ptr<webrtc::gst::LiveScreen> open() override;

private:
    std::string m_displayName;
};

} // namespace lumivo::host::wayland
