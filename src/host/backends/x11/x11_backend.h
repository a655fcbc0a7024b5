#pragma once
// The X11 backend's entry points, for the host's choice of backend.
#include "host_backend.h"

namespace lumivo::host::x11 {

// Before the application object opens its own display connection.
void prepareX11();
// The backend on $DISPLAY with its methods added to `channel`; null when no X server answers.
std::unique_ptr<Backend> openX11(HostChannel& channel);

} // namespace lumivo::host::x11
