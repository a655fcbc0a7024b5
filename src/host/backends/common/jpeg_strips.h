#pragma once
// One baseline JPEG out of horizontal strips encoded on their own, so several threads can share
// one picture's encode. Each strip is a complete JPEG with the same width, tables and sampling;
// all but the last hold exactly `restartInterval` MCUs. Entropy coding starts afresh at every
// restart marker (the DC predictions return to zero, the bit buffer is padded out), which is what
// an independently encoded strip begins and ends with: the strips' entropy-coded data, joined with
// RST0..RST7 in turn under one header that declares the restart interval and the full height, is
// the JPEG a single encoder would have written with that restart interval.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumivo::host {

// The whole picture, `height` rows high; none when a strip is not a JPEG of the expected shape.
std::optional<std::vector<std::uint8_t>> joinJpegStrips(const std::vector<std::span<const std::uint8_t>>& strips,
                                                        int height, int restartInterval);

} // namespace lumivo::host
