// The host's entry points into the X11 backend.
#include "x11_backend.h"
#include "x11_connection.h"
#include "x11_host.h"

namespace lumivo::host::x11 {

void prepareX11()
{
    // Capture talks to the X server on a thread of its own, over a connection of its own.
    enableXlibThreads();
}

std::unique_ptr<Backend> openX11(HostChannel& channel)
{
    std::unique_ptr<X11Host> x11 = X11Host::open();
    if (x11)
        x11->registerMethods(channel);
    return x11;
}

} // namespace lumivo::host::x11
