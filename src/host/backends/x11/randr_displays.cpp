/*
 * Reads the monitors of an X screen with the RandR get-monitors request, sent on the XCB side of
 * the Xlib connection. When the server lacks RandR 1.5, there is one display covering the whole
 * screen. The request is split in two so a caller can send it, send other requests, and collect
 * every reply in one round trip; displays() does both halves at once. Monitors with zero width or
 * height are dropped, and the rest are ordered by orderDisplays.
 */
#include "randr_displays.h"

#include <cstdlib>
#include <memory>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <xcb/randr.h>

namespace lumivo::host::x11 {

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Monitors need RandR 1.5 or later: version 1.4 fails, while 1.5 and 2.0 pass.
bool hasMonitorSupport(Display* display)
{
    int opcode = 0;
    int eventBase = 0;
    int errorBase = 0;
    // The core query first: libXrandr keeps per-connection data it never frees when the server
    // lacks the extension.
    if (!XQueryExtension(display, "RANDR", &opcode, &eventBase, &errorBase))
        return false;
    int major = 0;
    int minor = 0;
    return XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
}

} // namespace

MonitorReader::MonitorReader(Display* display) : m_display(display), m_hasMonitors(hasMonitorSupport(display)) {}

DisplayRect MonitorReader::screen() const
{
    const int screen = DefaultScreen(m_display);
    return {0, 0, static_cast<double>(DisplayWidth(m_display, screen)),
            static_cast<double>(DisplayHeight(m_display, screen))};
}

std::vector<DisplayInfo> MonitorReader::displays() const
{
    return answer(ask());
}

MonitorReader::Question MonitorReader::ask() const
{
    if (!m_hasMonitors)
        return {};
    // The final 1 asks for active monitors only. Only the cookie's sequence is kept, and answer()
    // rebuilds the cookie from it.
    return {xcb_randr_get_monitors(XGetXCBConnection(m_display), DefaultRootWindow(m_display), 1).sequence};
}

std::vector<DisplayInfo> MonitorReader::answer(Question question) const
{
    if (!m_hasMonitors)
        return {{screen(), true}};
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_randr_get_monitors_reply_t, FreeDeleter> reply(xcb_randr_get_monitors_reply(
        XGetXCBConnection(m_display), xcb_randr_get_monitors_cookie_t{question.sequence}, &error));
    // An error reply is only freed here. A failed request yields no reply and so an empty list,
    // which capture treats as failure.
    std::free(error);
    if (!reply)
        return {};
    std::vector<DisplayInfo> displays;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t& m = *it.data;
        if (m.width == 0 || m.height == 0)
            continue;
        displays.push_back({{static_cast<double>(m.x), static_cast<double>(m.y), static_cast<double>(m.width),
                             static_cast<double>(m.height)},
                            m.primary != 0});
    }
    return orderDisplays(std::move(displays));
}

} // namespace lumivo::host::x11
