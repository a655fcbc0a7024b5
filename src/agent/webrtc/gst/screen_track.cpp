/*
 * Stops a screen track at most once and runs its stop callback on that first stop. Disposing a
 * stream stops and drops each of its video tracks.
 */
#include "screen_track.h"

namespace lumivo::webrtc::gst {

void ScreenTrack::stop()
{
    if (m_stopped)
        return;
    m_stopped = true;
    // Taking the callback out before calling it means a later setOnStopped or stop cannot run it
    // twice.
    if (auto onStopped = std::exchange(m_onStopped, {}))
        onStopped();
}

void ScreenStream::dispose()
{
    for (const MediaTrackPtr& track : m_video)
        track->stop();
    m_video.clear();
}

} // namespace lumivo::webrtc::gst
