#include "jpeg_strips.h"

#include <cstddef>

namespace lumivo::host {

namespace {

constexpr std::uint8_t kMarker = 0xff;
constexpr std::uint8_t kStartOfImage = 0xd8;
constexpr std::uint8_t kEndOfImage = 0xd9;
constexpr std::uint8_t kStartOfScan = 0xda;
constexpr std::uint8_t kBaselineFrame = 0xc0;
constexpr std::uint8_t kRestartInterval = 0xdd;
constexpr std::uint8_t kFirstRestart = 0xd0;

// Where a strip's parts lie: its header up to the scan, the scan's own header, the entropy-coded data.
struct StripParts {
    std::size_t frameHeader = 0; // offset of the SOF0 segment
    std::size_t scanHeader = 0;  // offset of the SOS segment
    std::size_t data = 0;        // first byte after the SOS segment
    std::size_t dataEnd = 0;     // the EOI marker
};

std::optional<StripParts> partsOf(std::span<const std::uint8_t> jpeg)
{
    if (jpeg.size() < 4 || jpeg[0] != kMarker || jpeg[1] != kStartOfImage || jpeg[jpeg.size() - 2] != kMarker ||
        jpeg[jpeg.size() - 1] != kEndOfImage)
        return std::nullopt;
    StripParts parts;
    bool frameSeen = false;
    std::size_t at = 2;
    // Every segment before the scan has a two-byte length after its marker.
    while (at + 4 <= jpeg.size()) {
        if (jpeg[at] != kMarker)
            return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        const std::size_t length = (static_cast<std::size_t>(jpeg[at + 2]) << 8) | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size() - 2)
            return std::nullopt;
        if (marker == kBaselineFrame) {
            parts.frameHeader = at;
            frameSeen = length >= 7;
        } else if (marker == kRestartInterval) {
            return std::nullopt; // the strips must not restart inside themselves
        } else if (marker == kStartOfScan) {
            if (!frameSeen)
                return std::nullopt;
            parts.scanHeader = at;
            parts.data = at + 2 + length;
            parts.dataEnd = jpeg.size() - 2;
            return parts;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

void appendBigEndian16(std::vector<std::uint8_t>& out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

} // namespace

std::optional<std::vector<std::uint8_t>> joinJpegStrips(const std::vector<std::span<const std::uint8_t>>& strips,
                                                        int height, int restartInterval)
{
    if (strips.empty() || height <= 0 || height > 0xffff || restartInterval <= 0 || restartInterval > 0xffff)
        return std::nullopt;
    std::vector<StripParts> parts;
    std::size_t total = 0;
    for (const auto& strip : strips) {
        const auto p = partsOf(strip);
        if (!p)
            return std::nullopt;
        parts.push_back(*p);
        total += p->dataEnd - p->data + 2;
    }
    const std::span<const std::uint8_t> first = strips.front();
    const StripParts& head = parts.front();
    std::vector<std::uint8_t> out;
    out.reserve(head.data + 6 + total);
    // The first strip's header with the full height (SOF0: marker, length, precision, then height),
    // and the restart interval declared just before the scan.
    out.insert(out.end(), first.begin(), first.begin() + static_cast<std::ptrdiff_t>(head.scanHeader));
    out[head.frameHeader + 5] = static_cast<std::uint8_t>(height >> 8);
    out[head.frameHeader + 6] = static_cast<std::uint8_t>(height & 0xff);
    out.push_back(kMarker);
    out.push_back(kRestartInterval);
    appendBigEndian16(out, 4);
    appendBigEndian16(out, static_cast<unsigned>(restartInterval));
    out.insert(out.end(), first.begin() + static_cast<std::ptrdiff_t>(head.scanHeader),
               first.begin() + static_cast<std::ptrdiff_t>(head.data));
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (i > 0) {
            out.push_back(kMarker);
            out.push_back(static_cast<std::uint8_t>(kFirstRestart + (i - 1) % 8));
        }
        out.insert(out.end(), strips[i].begin() + static_cast<std::ptrdiff_t>(parts[i].data),
                   strips[i].begin() + static_cast<std::ptrdiff_t>(parts[i].dataEnd));
    }
    out.push_back(kMarker);
    out.push_back(kEndOfImage);
    return out;
}

} // namespace lumivo::host
