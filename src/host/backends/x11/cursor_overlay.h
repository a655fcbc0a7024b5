#pragma once
// The pointer drawn into a captured frame, so a controller sees where it is.
#include "../common/bgrx_frame.h"

#include <cstdint>
#include <vector>

namespace lumivo::host::x11 {

struct CursorImage {
    int left = 0; // top-left corner in root coordinates (position minus hot spot)
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb; // premultiplied, row by row
};

// Blends `cursor` over `frame`, whose top-left pixel sits at (frameLeft, frameTop) in root
// coordinates; the parts outside the frame are left out.
void drawCursor(const FrameView& frame, int frameLeft, int frameTop, const CursorImage& cursor);

} // namespace lumivo::host::x11
