#pragma once
// The pointer's current image and position, from the XFixes extension.
#include "cursor_overlay.h"

#include <optional>

typedef struct _XDisplay Display;

namespace lumivo::host::x11 {

class CursorReader {
public:
    explicit CursorReader(Display* display);

    // None when the server has no XFixes or the request fails.
    std::optional<CursorImage> read() const;

    // The same in two halves, so other requests can travel in the same round trip: ask() sends
    // the request, answer() waits for its reply. Every question must be answered.
    struct Question {
        unsigned sequence = 0; // 0: nothing was asked (no XFixes)
    };
    Question ask() const;
    std::optional<CursorImage> answer(Question question) const;

private:
    Display* m_display;
    bool m_available;
};

} // namespace lumivo::host::x11
