#pragma once
// What a captureScreen call asks for, and the picture size that follows from it.
#include "base/json.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lumivo::host {

struct CaptureRequest {
    double scale = 1.0;
    std::int64_t display = 1;
};

// "scale" and "display" from a map argument; a missing member, a member that is not a JSON number
// (a text counts as another type here) or an argument that is not a map gives scale 1.0 and
// display 1. Display doubles are truncated toward zero.
CaptureRequest readCaptureRequest(const Json& argument);

// The requested scale when 0 < scale < 1, else 1: a capture never enlarges the picture.
double effectiveScale(double requested);

struct PixelSize {
    int width = 0;
    int height = 0;

    bool operator==(const PixelSize&) const = default;
};

// The picture size for a source of `source` pixels: each side times the effective scale, rounded
// half away from zero, at least 1.
PixelSize outputSize(PixelSize source, double requestedScale);

// The map captureScreen answers: the JPEG picture of `size`, taken from `source` pixels of the
// requested display, one of `displayCount`.
Json captureAnswer(std::vector<std::uint8_t> jpeg, PixelSize size, PixelSize source, const CaptureRequest& request,
                   std::size_t displayCount);

} // namespace lumivo::host
