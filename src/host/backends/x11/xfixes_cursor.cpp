#include "xfixes_cursor.h"

#include <cstdlib>
#include <memory>

#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <xcb/xfixes.h>

namespace lumivo::host::x11 {

namespace {

bool announceXFixes(Display* display)
{
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    // The server answers cursor requests only to clients that have announced version 1 or later.
    return XFixesQueryExtension(display, &eventBase, &errorBase) && XFixesQueryVersion(display, &major, &minor) &&
           major >= 1;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

} // namespace

CursorReader::CursorReader(Display* display) : m_display(display), m_available(announceXFixes(display)) {}

std::optional<CursorImage> CursorReader::read() const
{
    return answer(ask());
}

CursorReader::Question CursorReader::ask() const
{
    if (!m_available)
        return {};
    return {xcb_xfixes_get_cursor_image(XGetXCBConnection(m_display)).sequence};
}

std::optional<CursorImage> CursorReader::answer(Question question) const
{
    if (!m_available)
        return std::nullopt;
    xcb_generic_error_t* error = nullptr;
    std::unique_ptr<xcb_xfixes_get_cursor_image_reply_t, FreeDeleter> image(xcb_xfixes_get_cursor_image_reply(
        XGetXCBConnection(m_display), xcb_xfixes_get_cursor_image_cookie_t{question.sequence}, &error));
    std::free(error);
    if (!image)
        return std::nullopt;
    CursorImage cursor;
    cursor.left = image->x - image->xhot;
    cursor.top = image->y - image->yhot;
    cursor.width = image->width;
    cursor.height = image->height;
    const std::size_t count = static_cast<std::size_t>(image->width) * image->height;
    if (static_cast<std::size_t>(xcb_xfixes_get_cursor_image_cursor_image_length(image.get())) < count)
        return std::nullopt;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(image.get());
    cursor.argb.assign(pixels, pixels + count);
    return cursor;
}

} // namespace lumivo::host::x11
