#include "screen_wake.h"

#include "x11_connection.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/dpms.h>

namespace lumivo::host::x11 {

namespace {

bool dpmsCapable(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    return DPMSQueryExtension(display, &eventBase, &errorBase) && DPMSCapable(display);
}

} // namespace

ScreenWaker::ScreenWaker(Display* display) : m_display(display), m_dpms(dpmsCapable(display)) {}

void ScreenWaker::wake()
{
    XResetScreenSaver(m_display);
    CARD16 level = 0;
    BOOL enabled = False;
    // The reply also carries the reset to the server.
    if (!m_dpms || !DPMSInfo(m_display, &level, &enabled)) {
        XFlush(m_display);
        return;
    }
    // Forcing a level while DPMS is disabled is an error; disabled DPMS keeps monitors on anyway.
    if (enabled && level != DPMSModeOn) {
        XErrorTrap trap;
        DPMSForceLevel(m_display, DPMSModeOn);
        trap.failed(m_display);
    }
}

bool rootReadable(Display* display)
{
    XErrorTrap trap;
    XImage* pixel = XGetImage(display, DefaultRootWindow(display), 0, 0, 1, 1, AllPlanes, ZPixmap);
    const bool readable = pixel && !trap.seen();
    if (pixel)
        XDestroyImage(pixel);
    return readable;
}

} // namespace lumivo::host::x11
