// The host's entry points into the X11 backend.
#include "host_backend.h"
#include "x11_connection.h"
#include "x11_host.h"

namespace lumivo::host {

void prepareBackend()
{
    // Capture talks to the X server on a thread of its own, over a connection of its own.
    x11::enableXlibThreads();
}

std::unique_ptr<Backend> openBackend(HostChannel& channel)
{
    std::unique_ptr<x11::X11Host> x11 = x11::X11Host::open();
    if (x11)
        x11->registerMethods(channel);
    return x11;
}

} // namespace lumivo::host
