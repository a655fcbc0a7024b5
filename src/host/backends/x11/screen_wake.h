#pragma once
// Waking a blanked or powered-down display.
typedef struct _XDisplay Display;

namespace lumivo::host::x11 {

// Ends the screen saver and, where the server has DPMS enabled, switches the monitors on. Runs
// before every screenshot: whether the server can do DPMS is asked once, and a display that is
// already on costs one round trip.
class ScreenWaker {
public:
    explicit ScreenWaker(Display* display);
    void wake();

private:
    Display* m_display;
    bool m_dpms;
};

// Whether the root window's pixels can be read (what "screen recording granted" means on X11).
bool rootReadable(Display* display);

} // namespace lumivo::host::x11
