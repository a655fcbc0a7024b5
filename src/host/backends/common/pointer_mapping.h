#pragma once
// Where a controller's pointer position lands on this desktop: the display's rectangle plus an
// offset from normalised coordinates, from a position in a picture of known size, or from a
// position in a picture taken at a scale; always inside the rectangle.
#include "base/json.h"
#include "display_layout.h"

namespace lumivo::host {

struct GlobalPoint {
    double x = 0;
    double y = 0;
};

// The display of an input event: "display" truncated toward zero, 1 when missing.
std::int64_t eventDisplay(const Json& event);

GlobalPoint mapPoint(const Json& event, const std::vector<DisplayInfo>& ordered, const DisplayRect& screen);

} // namespace lumivo::host
