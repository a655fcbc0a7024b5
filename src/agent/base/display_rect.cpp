/*
 * Computes the smallest rectangle that covers two display rectangles.
 */
#include "base/display_rect.h"

#include <algorithm>

namespace lumivo {

DisplayRect boundingRect(const DisplayRect& a, const DisplayRect& b)
{
    const double left = std::min(a.x, b.x);
    const double top = std::min(a.y, b.y);
    const double right = std::max(a.x + a.w, b.x + b.w);
    const double bottom = std::max(a.y + a.h, b.y + b.h);
    // Example: {0,0,100,50} and {100,0,80,60} give {0,0,180,60}.
    return {left, top, right - left, bottom - top};
}

} // namespace lumivo
