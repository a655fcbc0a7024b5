#pragma once
// Releasing captures: a stop or dispose that fails must not keep the rest from being released.
#include "webrtc/engine.h"

namespace lumivo::webrtc {

inline void stopQuietly(const MediaTrackPtr& track)
{
    if (!track)
        return;
    try {
        track->stop();
    } catch (...) {
    }
}

inline void disposeQuietly(const MediaStreamPtr& stream)
{
    if (!stream)
        return;
    try {
        stream->dispose();
    } catch (...) {
    }
}

} // namespace lumivo::webrtc
