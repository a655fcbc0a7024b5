#pragma once
// One still picture of one output: the compositor's copy, scaled, as JPEG, with the map
// captureScreen answers. Owns its own connection; used by one thread only.
#include "../x11/capture_request.h"
#include "../x11/frame_scaler.h"
#include "../x11/jpeg_encoder.h"
#include "../x11/parallel_bands.h"
#include "base/json.h"

#include <map>
#include <memory>
#include <string>

namespace lumivo::host::wayland {

class ScreenCopier;
class WaylandConnection;

class StillCapturer {
public:
    explicit StillCapturer(const std::string& displayName);
    ~StillCapturer();
    StillCapturer(const StillCapturer&) = delete;
    StillCapturer& operator=(const StillCapturer&) = delete;

    bool connected() const { return static_cast<bool>(m_connection); }

    // The capture map, or null for every failure (display below 1, no outputs, copy or encoder
    // failure, a broken connection).
    Json capture(const x11::CaptureRequest& request);

private:
    std::unique_ptr<WaylandConnection> m_connection;
    // One per output (by its global name), each watching its output for changes between pictures.
    std::map<std::uint32_t, std::unique_ptr<ScreenCopier>> m_copiers;
    x11::ParallelBands m_bands;
    x11::FrameScaler m_scaler{&m_bands};
    x11::JpegEncoder m_encoder{&m_bands};
};

} // namespace lumivo::host::wayland
