/*
 * Turns the JSON of a media request's video constraint and the host's display list into the values
 * the engine uses: an optional source id, a bounded frame rate and a list of checked desktop
 * rectangles. Each function takes any JSON value. When the input has the wrong shape, it gives
 * none, the default or an empty list instead of throwing.
 */
#include "screen_request.h"

#include <algorithm>
#include <cmath>

namespace lumivo::webrtc::gst {

std::optional<QString> requestedId(const Json& video)
{
    if (!video.is_object() || !video.contains("deviceId"))
        return std::nullopt;
    const Json& device = video["deviceId"];
    if (device.is_string())
        return fromJson(device.get<std::string>());
    // "exact" is tried before "ideal", so when both are strings the exact id wins.
    for (const char* key : {"exact", "ideal"}) {
        if (device.is_object() && device.contains(key) && device[key].is_string())
            return fromJson(device[key].get<std::string>());
    }
    return std::nullopt;
}

int requestedFrameRate(const Json& video)
{
    std::optional<double> rate;
    if (video.is_object()) {
        // A mandatory frameRate, even an unreadable one, takes precedence. The top-level frameRate
        // is read only when the mandatory object has none.
        const Json mandatory = memberObject(video, "mandatory");
        if (mandatory.contains("frameRate"))
            rate = jsonNumber(mandatory["frameRate"]);
        else if (video.contains("frameRate") && video["frameRate"].is_number())
            rate = jsonNumber(video["frameRate"]);
    }
    // Absent, unreadable or below 1 (for example 0.5) gives 30.
    if (!rate || *rate < 1)
        return kDefaultFrameRate;
    // Capped before rounding: a huge rate would not fit the rounded whole number.
    return roundedWithin(std::min(*rate, double(kMaxFrameRate)), 1, kMaxFrameRate).value_or(kDefaultFrameRate);
}

std::vector<DesktopRect> displayRects(const Json& list)
{
    std::vector<DesktopRect> rects;
    if (!list.is_array())
        return rects;
    for (const Json& entry : list) {
        if (!entry.is_object())
            continue;
        // An absent or unreadable number counts as 0.
        auto number = [&entry](const char* key, int low) {
            const double value = entry.contains(key) ? jsonNumber(entry[key]).value_or(0) : 0;
            return roundedWithin(value, low, kMaxDesktopExtent);
        };
        // x and y may be negative, down to -kMaxDesktopExtent, while each side must be at least 1.
        // A missing "w" therefore counts as 0 and drops the entry.
        const std::optional<int> x = number("x", -kMaxDesktopExtent), y = number("y", -kMaxDesktopExtent),
                                 width = number("w", 1), height = number("h", 1);
        if (x && y && width && height)
            rects.push_back(DesktopRect{*x, *y, *width, *height});
    }
    return rects;
}

} // namespace lumivo::webrtc::gst
