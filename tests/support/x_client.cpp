#include "x_client.h"

#include <stdexcept>
#include <turbojpeg.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace lumivo::test {

const unsigned kShiftMask = ShiftMask;
const unsigned kControlMask = ControlMask;
const unsigned kSuperMask = Mod4Mask;
const unsigned kButton1Mask = Button1Mask;
const unsigned kButton3Mask = Button3Mask;

namespace {

XErrorHandler g_previousHandler = nullptr;

// A window listed by XQueryTree may be destroyed before its attributes are read; Xlib's default
// handler would end the test process for that.
int ignoreVanishedWindow(Display* display, XErrorEvent* error)
{
    if (error->error_code == BadWindow)
        return 0;
    return g_previousHandler ? g_previousHandler(display, error) : 0;
}

} // namespace

XClient::XClient(const std::string& display) : m_display(XOpenDisplay(display.c_str()))
{
    if (!m_display)
        throw std::runtime_error("cannot open " + display);
}

XClient::~XClient()
{
    XCloseDisplay(m_display);
}

unsigned long XClient::addWindow(int x, int y, int width, int height, std::uint32_t rgb, bool listen)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    XColor colour{};
    colour.red = static_cast<unsigned short>(((rgb >> 16) & 0xff) * 0x101);
    colour.green = static_cast<unsigned short>(((rgb >> 8) & 0xff) * 0x101);
    colour.blue = static_cast<unsigned short>((rgb & 0xff) * 0x101);
    XAllocColor(m_display, DefaultColormap(m_display, DefaultScreen(m_display)), &colour);
    attributes.background_pixel = colour.pixel;
    attributes.event_mask = StructureNotifyMask;
    if (listen)
        attributes.event_mask |=
            ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask;
    const Window window = XCreateWindow(m_display, DefaultRootWindow(m_display), x, y, static_cast<unsigned>(width),
                                        static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
    XMapRaised(m_display, window);
    // The background is painted when the map is handled: after the round trip it is on screen.
    XSync(m_display, False);
    XEvent mapped;
    while (XCheckTypedWindowEvent(m_display, window, MapNotify, &mapped)) {
    }
    return window;
}

void XClient::removeWindow(unsigned long window)
{
    XDestroyWindow(m_display, window);
    XSync(m_display, False);
}

PointerPosition XClient::pointer() const
{
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    int winX = 0;
    int winY = 0;
    unsigned mask = 0;
    XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
    return {rootX, rootY, mask};
}

void XClient::warpPointer(int x, int y)
{
    XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
    XSync(m_display, False);
}

void XClient::setRootPicture(const std::uint8_t* bgrx, int width, int height)
{
    const int screen = DefaultScreen(m_display);
    const Window root = RootWindow(m_display, screen);
    XImage* image =
        XCreateImage(m_display, DefaultVisual(m_display, screen), 24, ZPixmap, 0,
                     reinterpret_cast<char*>(const_cast<std::uint8_t*>(bgrx)), width, height, 32, width * 4);
    const Pixmap pixmap = XCreatePixmap(m_display, root, width, height, 24);
    const GC gc = XCreateGC(m_display, pixmap, 0, nullptr);
    XPutImage(m_display, pixmap, gc, image, 0, 0, 0, 0, width, height);
    XSetWindowBackgroundPixmap(m_display, root, pixmap);
    XClearWindow(m_display, root);
    XFreeGC(m_display, gc);
    XFreePixmap(m_display, pixmap); // the root keeps its own reference
    image->data = nullptr;          // the pixels stay the caller's
    XDestroyImage(image);
    XSync(m_display, False);
}

std::vector<SeenEvent> XClient::takeEvents()
{
    XSync(m_display, False);
    std::vector<SeenEvent> seen;
    // After the round trip only what is queued remains; the cap guards against a chatty server.
    for (int guard = 0; guard < 100000 && XPending(m_display) > 0; ++guard) {
        XEvent event;
        XNextEvent(m_display, &event);
        switch (event.type) {
        case MappingNotify:
            XRefreshKeyboardMapping(&event.xmapping);
            break;
        case ButtonPress:
        case ButtonRelease:
            seen.push_back({event.type == ButtonPress ? SeenKind::ButtonDown : SeenKind::ButtonUp, event.xbutton.x_root,
                            event.xbutton.y_root, event.xbutton.state, event.xbutton.button, 0});
            break;
        case MotionNotify:
            seen.push_back({SeenKind::Motion, event.xmotion.x_root, event.xmotion.y_root, event.xmotion.state, 0, 0});
            break;
        case KeyPress:
        case KeyRelease: {
            KeySym keysym = NoSymbol;
            char text[16];
            XLookupString(&event.xkey, text, sizeof text, &keysym, nullptr);
            seen.push_back({event.type == KeyPress ? SeenKind::KeyDown : SeenKind::KeyUp, event.xkey.x_root,
                            event.xkey.y_root, event.xkey.state, 0, keysym});
            break;
        }
        default:
            break;
        }
    }
    return seen;
}

unsigned XClient::keycodeOf(unsigned long keysym) const
{
    // Asks the server afresh rather than Xlib's cached copy of the map.
    int minCode = 0;
    int maxCode = 0;
    XDisplayKeycodes(m_display, &minCode, &maxCode);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(m_display, static_cast<KeyCode>(minCode), maxCode - minCode + 1, &perCode);
    unsigned found = 0;
    for (int code = minCode; code <= maxCode && !found; ++code) {
        for (int i = 0; i < perCode; ++i) {
            if (map[(code - minCode) * perCode + i] == keysym)
                found = static_cast<unsigned>(code);
        }
    }
    XFree(map);
    return found;
}

void XClient::activateScreenSaver()
{
    // Without blanking, the server covers the screen with a window of its own, which reads back as
    // the root background instead of what lies beneath.
    XSetScreenSaver(m_display, 600, 600, DontPreferBlanking, AllowExposures);
    XForceScreenSaver(m_display, ScreenSaverActive);
    XSync(m_display, False);
}

void XClient::sync() const
{
    XSync(m_display, False);
}

std::uint32_t DecodedImage::at(int x, int y) const
{
    const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return (static_cast<std::uint32_t>(rgb[i]) << 16) | (static_cast<std::uint32_t>(rgb[i + 1]) << 8) | rgb[i + 2];
}

DecodedImage decodeJpeg(const std::vector<std::uint8_t>& jpeg)
{
    tjhandle handle = tjInitDecompress();
    DecodedImage image;
    int subsampling = 0;
    int colourspace = 0;
    const bool ok = handle && tjDecompressHeader3(handle, jpeg.data(), jpeg.size(), &image.width, &image.height,
                                                  &subsampling, &colourspace) == 0;
    if (ok) {
        image.rgb.resize(static_cast<std::size_t>(image.width) * image.height * 3);
        if (tjDecompress2(handle, jpeg.data(), jpeg.size(), image.rgb.data(), image.width, 0, image.height, TJPF_RGB,
                          TJFLAG_STOPONWARNING) != 0)
            image.width = 0;
    }
    if (handle)
        tjDestroy(handle);
    if (!ok || image.width == 0)
        throw std::runtime_error("the JPEG does not decode");
    return image;
}

std::vector<std::uint8_t>
compressJpeg(const std::function<int(void* handle, unsigned char** out, unsigned long* size)>& compress)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    std::vector<std::uint8_t> jpeg;
    if (handle && compress(handle, &out, &size) == 0)
        jpeg.assign(out, out + size);
    tjFree(out);
    if (handle)
        tjDestroy(handle);
    return jpeg;
}

bool closeColour(std::uint32_t a, std::uint32_t b, int tolerance)
{
    for (int shift : {0, 8, 16}) {
        const int da = static_cast<int>((a >> shift) & 0xff);
        const int db = static_cast<int>((b >> shift) & 0xff);
        if (da - db > tolerance || db - da > tolerance)
            return false;
    }
    return true;
}

int XClient::viewableWindows() const
{
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(m_display, DefaultRootWindow(m_display), &root, &parent, &children, &count))
        return 0;
    int viewable = 0;
    XSync(m_display, False);
    g_previousHandler = XSetErrorHandler(ignoreVanishedWindow);
    for (unsigned i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(m_display, children[i], &attributes) && attributes.map_state == IsViewable)
            ++viewable;
    }
    XSync(m_display, False);
    XSetErrorHandler(g_previousHandler);
    XFree(children);
    return viewable;
}

void XClient::requestClose(unsigned long window) const
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(m_display, window, False, NoEventMask, &event);
    XSync(m_display, False);
}

} // namespace lumivo::test
