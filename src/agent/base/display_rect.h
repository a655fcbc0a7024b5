#pragma once
// A rectangle of the desktop, in the display list's coordinates (points on macOS, root-window
// pixels on X11). The one rectangle type for displays: the host's monitor list, the channel's
// display list, capture regions and the command-line screenshot all use it.
namespace lumivo {

struct DisplayRect {
    double x = 0;
    double y = 0;
    double w = 0;
    double h = 0;

    bool operator==(const DisplayRect&) const = default;
};

// The smallest rectangle holding both: "everything" when a display number asks for all displays.
DisplayRect boundingRect(const DisplayRect& a, const DisplayRect& b);

} // namespace lumivo
