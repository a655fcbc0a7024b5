#pragma once
// The OS backend behind the host's channel. The build compiles exactly one folder under backends/
// (picked by OS in this folder's CMakeLists.txt), and that folder defines these two functions: a
// second backend is a folder plus a branch there, with no change to main.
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
};

// What must happen before the application object opens its own display connection.
void prepareBackend();

// Opens the OS display and adds the backend's methods to `channel`. Null when there is no display
// to serve (the host then answers headless).
std::unique_ptr<Backend> openBackend(HostChannel& channel);

} // namespace lumivo::host
