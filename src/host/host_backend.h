#pragma once
// The OS backend behind the host's channel. Each folder under backends/ is one display system;
// backend_choice.cpp picks one at start (Wayland, then X11, else none) and defines these two
// functions, so main stays the same whatever the machine runs.
#include "remote/system_clipboard.h"
#include "webrtc/gst/live_screen.h"

#include <memory>

namespace lumivo::host {

class HostChannel;

// Owns what the backend's registered methods use; they must not be called once it is gone.
class Backend {
public:
    virtual ~Backend() = default;
    // The live picture of the desktop for screen sessions.
    virtual webrtc::gst::LiveScreenFactoryPtr liveScreen() const = 0;
    // The desktop's clipboard where the toolkit's cannot reach it; null: the toolkit's serves.
    virtual std::shared_ptr<SystemClipboard> clipboard() const { return nullptr; }
};

// What must happen before the application object opens its own display connection.
void prepareBackend();

// Opens the display system the session runs and adds the backend's methods to `channel`; records
// the choice and its reason (hostBackendInfo). Null when there is no display to serve (the host
// then answers headless).
std::unique_ptr<Backend> openBackend(HostChannel& channel);

} // namespace lumivo::host
