/*
 * Turns a captureScreen argument into a CaptureRequest, derives the output picture size from the
 * requested scale, and packs the encoded JPEG with its sizes into the answer map.
 */
#include "capture_request.h"

#include "number_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivo::host {

CaptureRequest readCaptureRequest(const Json& argument)
{
    CaptureRequest request;
    if (!argument.is_object())
        return request;
    if (const auto it = argument.find("scale"); it != argument.end())
        request.scale = strictNumber(*it).value_or(1.0);
    if (const auto it = argument.find("display"); it != argument.end()) {
        // An unsigned number above the int64 maximum is clamped to that maximum rather than
        // wrapping negative.
        if (it->is_number_unsigned())
            request.display = static_cast<std::int64_t>(
                std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
        else if (it->is_number_integer())
            request.display = it->get<std::int64_t>();
        else if (const auto display = strictNumber(*it))
            request.display = truncateToInt64(*display);
    }
    return request;
}

double effectiveScale(double requested)
{
    // NaN fails both comparisons, so it also gives 1.0.
    return requested > 0 && requested < 1 ? requested : 1.0;
}

PixelSize outputSize(PixelSize source, double requestedScale)
{
    const double scale = effectiveScale(requestedScale);
    // For example, 1920x1080 at 0.5 gives 960x540, and a 3-pixel side at 0.1 rounds to 0 and is
    // raised to 1.
    const auto side = [scale](int pixels) { return std::max(1, static_cast<int>(std::lround(pixels * scale))); };
    return {side(source.width), side(source.height)};
}

Json captureAnswer(std::vector<std::uint8_t> jpeg, PixelSize size, PixelSize source, const CaptureRequest& request,
                   std::size_t displayCount)
{
    Json answer = Json::object();
    answer["data"] = Json::binary(std::move(jpeg));
    answer["width"] = size.width;
    answer["height"] = size.height;
    answer["sourceWidth"] = source.width;
    answer["sourceHeight"] = source.height;
    // The cursor is always reported as "arrow".
    answer["cursor"] = "arrow";
    answer["display"] = request.display;
    answer["displayCount"] = static_cast<std::int64_t>(displayCount);
    return answer;
}

} // namespace lumivo::host
