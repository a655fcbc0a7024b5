#pragma once
// The display list as it crosses the channel: the host writes it, the agent reads it back.
// Wire form: [{"x": 0.0, "y": 0.0, "w": 1920.0, "h": 1080.0, "primary": true}, ...].
#include "base/display_rect.h"
#include "base/json.h"

#include <vector>

namespace lumivo {

struct DisplayInfo {
    DisplayRect bounds;
    bool primary = false;

    bool operator==(const DisplayInfo&) const = default;
};

Json displayListJson(const std::vector<DisplayInfo>& displays);

// Lenient: an entry that is no map is skipped, a coordinate that is no number counts as 0, and
// anything but an array is an empty list.
std::vector<DisplayInfo> readDisplayList(const Json& list);

} // namespace lumivo
