#pragma once
// One still picture of one output: the compositor's copy, scaled, as JPEG, with the map
// captureScreen answers. Owns its own connection; used by one thread only.
#include "../common/capture_request.h"
#include "../common/frame_scaler.h"
#include "../common/jpeg_encoder.h"
#include "../common/parallel_bands.h"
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
    Json capture(const CaptureRequest& request);

private:
    std::unique_ptr<WaylandConnection> m_connection;
    // One per output (by its global name), each watching its output for changes between pictures.
    std::map<std::uint32_t, std::unique_ptr<ScreenCopier>> m_copiers;
    ParallelBands m_bands;
    FrameScaler m_scaler{&m_bands};
    JpegEncoder m_encoder{&m_bands};
};

} // namespace lumivo::host::wayland
