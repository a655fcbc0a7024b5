#pragma once
// The monitors of an X screen, as the display list the channel numbers.
#include "../common/display_layout.h"

typedef struct _XDisplay Display;

namespace lumivo::host::x11 {

class MonitorReader {
public:
    // Asks the server once whether it knows monitors (XRandR 1.5).
    explicit MonitorReader(Display* display);

    // The active monitors in channel order, read afresh on every call so changes show at once. A
    // server without monitor support gives one display covering the screen.
    std::vector<DisplayInfo> displays() const;

    // The same in two halves, so other requests can travel in the same round trip: ask() sends
    // the request, answer() waits for its reply. Every question must be answered.
    struct Question {
        unsigned sequence = 0; // 0: nothing was asked (no monitor support)
    };
    Question ask() const;
    std::vector<DisplayInfo> answer(Question question) const;

    // The whole root window: what a display number stands for when no monitor is known.
    DisplayRect screen() const;

private:
    Display* m_display;
    bool m_hasMonitors;
};

} // namespace lumivo::host::x11
