#pragma once
// The tests' own X client: coloured windows at known places, the pointer as the server sees it,
// and the input events a window received, in plain types so test files need no Xlib headers.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

typedef struct _XDisplay Display;

namespace lumivo::test {

enum class SeenKind { ButtonDown, ButtonUp, Motion, KeyDown, KeyUp };

struct SeenEvent {
    SeenKind kind;
    int x = 0; // root coordinates
    int y = 0;
    unsigned state = 0;       // modifier and button mask before the event
    unsigned button = 0;      // button events
    unsigned long keysym = 0; // key events, looked up with the event's own state
};

// Modifier and button masks of SeenEvent::state.
extern const unsigned kShiftMask;
extern const unsigned kControlMask;
extern const unsigned kSuperMask; // where the server maps Super_L
extern const unsigned kButton1Mask;
extern const unsigned kButton3Mask;

struct PointerPosition {
    int x = 0;
    int y = 0;
    unsigned mask = 0;
};

class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    Display* display() const { return m_display; }

    // A mapped, undecorated window filled with `rgb` (0xRRGGBB), optionally listening to pointer
    // and key events. Stays until the client closes.
    unsigned long addWindow(int x, int y, int width, int height, std::uint32_t rgb, bool listen = false);
    void removeWindow(unsigned long window);

    PointerPosition pointer() const;
    void warpPointer(int x, int y);
    // `bgrx` (rows of width x 4 bytes, on a 24-bit screen) as the root window's background, which
    // the server repaints whatever happens to the windows above it.
    void setRootPicture(const std::uint8_t* bgrx, int width, int height);

    // Every pointer and key event the listening windows received up to now (the server has
    // delivered them once a round trip returns), in order; the queue is emptied.
    std::vector<SeenEvent> takeEvents();

    // The keycode that currently produces `keysym`, 0 when none does.
    unsigned keycodeOf(unsigned long keysym) const;

    // Blanks the screen as the idle screen saver would.
    void activateScreenSaver();

    // Makes sure the server has handled everything sent so far.
    void sync() const;

    // How many top-level windows are mapped and viewable.
    int viewableWindows() const;

    // What a window manager sends when the user clicks a window's close button or presses
    // Alt+F4: the WM_DELETE_WINDOW message of the window's WM_PROTOCOLS.
    void requestClose(unsigned long window) const;

private:
    Display* m_display;
};

// A decoded JPEG with its pixels as RGB.
struct DecodedImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;

    std::uint32_t at(int x, int y) const; // 0xRRGGBB
};

// Throws std::runtime_error when `jpeg` does not decode cleanly: libjpeg's warnings (a damaged
// entropy-coded segment, a restart marker out of turn) count as failures.
DecodedImage decodeJpeg(const std::vector<std::uint8_t>& jpeg);

// One libturbojpeg compression with a compressor of its own: `compress(handle, &out, &size)` runs
// it (a tjhandle, a buffer libturbojpeg allocates) and answers its status. The bytes, or none
// when it failed.
std::vector<std::uint8_t>
compressJpeg(const std::function<int(void* handle, unsigned char** out, unsigned long* size)>& compress);

// Whether two colours are within `tolerance` on every channel (JPEG is lossy).
bool closeColour(std::uint32_t a, std::uint32_t b, int tolerance = 24);

} // namespace lumivo::test
