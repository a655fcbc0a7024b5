#pragma once
// A view of 32-bit pixels laid out blue, green, red, unused: how an X server with a 24-bit
// TrueColor visual hands out its screen, and what the JPEG encoder reads.
#include <cstdint>

namespace lumivo::host {

struct FrameView {
    std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0; // bytes from one row to the next

    std::uint8_t* row(int y) const { return pixels + static_cast<std::ptrdiff_t>(y) * stride; }
};

} // namespace lumivo::host
