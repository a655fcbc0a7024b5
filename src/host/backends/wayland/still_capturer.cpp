#include "still_capturer.h"

#include "../common/display_layout.h"
#include "screen_copier.h"
#include "wayland_connection.h"

namespace lumivo::host::wayland {

StillCapturer::StillCapturer(const std::string& displayName) : m_connection(WaylandConnection::connect(displayName)) {}

StillCapturer::~StillCapturer() = default;

Json StillCapturer::capture(const CaptureRequest& request)
{
    if (!m_connection || request.display < 1)
        return nullptr;
    // Outputs come and go: the list is read afresh for every picture.
    if (!m_connection->roundtrip()) {
        m_copiers.clear();
        m_connection.reset(); // the worker connects again for the next picture
        return nullptr;
    }
    const auto outputs = m_connection->orderedOutputs();
    if (outputs.empty())
        return nullptr;
    const WaylandOutput& output = *outputs[captureIndex(outputs.size(), request.display)];
    auto& copier = m_copiers[output.globalName];
    if (!copier)
        copier = std::make_unique<ScreenCopier>(*m_connection);
    const auto copy = copier->latest(output.output);
    if (!copy)
        return nullptr;
    const FrameView& frame = copy->frame;
    const PixelSize source{frame.width, frame.height};
    const PixelSize size = outputSize(source, request.scale);
    const FrameView picture = size == source ? frame : m_scaler.scale(frame, size);
    auto jpeg = m_encoder.encode(picture);
    if (!jpeg)
        return nullptr;
    return captureAnswer(std::move(*jpeg), size, source, request, outputs.size());
}

} // namespace lumivo::host::wayland
