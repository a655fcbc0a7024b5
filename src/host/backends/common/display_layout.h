#pragma once
// The one display order the whole system uses, and the rectangles derived from it. Pure: each display
// system only fills in the monitors or outputs it finds.
#include "channel/display_list.h"

#include <cstdint>
#include <vector>

namespace lumivo::host {

// Main display first, then by x, then by y; ties keep the given order. When no monitor is
// marked primary (a bare X server often marks none), the one at the origin counts as main, or the
// first one given when none sits there.
std::vector<DisplayInfo> orderDisplays(std::vector<DisplayInfo> displays);

// The rectangle a display number stands for: entry n (1-based) of the ordered list, entry 1 when
// n is beyond the list, the union of all for n <= 0, and `screen` when the list is empty.
DisplayRect displayRect(const std::vector<DisplayInfo>& ordered, std::int64_t n, const DisplayRect& screen);

// Which entry a capture of display `n` (>= 1) takes: n - 1 when in range, else the first.
std::size_t captureIndex(std::size_t count, std::int64_t n);

} // namespace lumivo::host
