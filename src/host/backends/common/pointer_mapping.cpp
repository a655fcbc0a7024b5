#include "pointer_mapping.h"

#include "number_reading.h"

#include <algorithm>
#include <cmath>

namespace lumivo::host {

namespace {

struct Axis {
    const char* normalized;
    const char* normalizedLong;
    const char* sizeKeys[3];
    const char* position;
};

constexpr Axis kHorizontal{"nx", "normalizedX", {"sourceWidth", "imageWidth", "viewWidth"}, "x"};
constexpr Axis kVertical{"ny", "normalizedY", {"sourceHeight", "imageHeight", "viewHeight"}, "y"};

double offsetAlong(const Json& event, const Axis& axis, double extent)
{
    // A present short key decides, even when it holds no number: the long key is only its stand-in.
    const bool hasShort = event.contains(axis.normalized);
    if (const auto v = memberNumber(event, hasShort ? axis.normalized : axis.normalizedLong))
        return *v * extent;
    const double position = memberNumber(event, axis.position).value_or(0);
    for (const char* key : axis.sizeKeys) {
        if (const auto size = memberNumber(event, key); size && *size > 0)
            return position * extent / *size;
    }
    if (const auto scale = memberNumber(event, "scale"); scale && *scale > 0 && *scale < 1)
        return position / *scale;
    return position;
}

double clampOffset(double offset, double extent)
{
    if (!(offset > 0)) // also catches NaN
        return 0;
    const double last = extent - 1;
    return last > 0 ? std::min(offset, last) : 0;
}

} // namespace

std::int64_t eventDisplay(const Json& event)
{
    return truncateToInt64(memberNumber(event, "display").value_or(1));
}

GlobalPoint mapPoint(const Json& event, const std::vector<DisplayInfo>& ordered, const DisplayRect& screen)
{
    const DisplayRect rect = displayRect(ordered, eventDisplay(event), screen);
    return {rect.x + clampOffset(offsetAlong(event, kHorizontal, rect.w), rect.w),
            rect.y + clampOffset(offsetAlong(event, kVertical, rect.h), rect.h)};
}

} // namespace lumivo::host
