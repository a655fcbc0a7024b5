#include "display_layout.h"

#include <algorithm>

namespace lumivo::host {

std::vector<DisplayInfo> orderDisplays(std::vector<DisplayInfo> displays)
{
    const bool anyPrimary = std::any_of(displays.begin(), displays.end(), [](const auto& d) { return d.primary; });
    if (!anyPrimary && !displays.empty()) {
        auto atOrigin = std::find_if(displays.begin(), displays.end(),
                                     [](const auto& d) { return d.bounds.x == 0 && d.bounds.y == 0; });
        (atOrigin != displays.end() ? *atOrigin : displays.front()).primary = true;
    }
    std::stable_sort(displays.begin(), displays.end(), [](const DisplayInfo& a, const DisplayInfo& b) {
        if (a.primary != b.primary)
            return a.primary;
        if (a.bounds.x != b.bounds.x)
            return a.bounds.x < b.bounds.x;
        return a.bounds.y < b.bounds.y;
    });
    return displays;
}

DisplayRect displayRect(const std::vector<DisplayInfo>& ordered, std::int64_t n, const DisplayRect& screen)
{
    if (ordered.empty())
        return screen;
    if (n >= 1)
        return ordered[captureIndex(ordered.size(), n)].bounds;
    DisplayRect all = ordered.front().bounds;
    for (const auto& d : ordered)
        all = boundingRect(all, d.bounds);
    return all;
}

std::size_t captureIndex(std::size_t count, std::int64_t n)
{
    if (n >= 1 && static_cast<std::uint64_t>(n) <= count)
        return static_cast<std::size_t>(n - 1);
    return 0;
}

} // namespace lumivo::host
