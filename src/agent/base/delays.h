#pragma once
// The product's periods and waits, in one place. Timers run them through AgentClock::scaled.
#include <chrono>

namespace lumivo::delays {

using namespace std::chrono_literals;

inline constexpr auto watchdogPeriod = 30s;
inline constexpr auto schedulePeriod = 60s;
inline constexpr auto screenshotLogPeriod = 1800s;
inline constexpr auto updatePeriod = 21600s;
inline constexpr auto linkPeriod = 120s;

inline constexpr auto httpConnectTimeout = 5s;
// A server call as a whole, from sending to the last byte of the answer.
inline constexpr auto serverCallDeadline = 30s;

// While another program holds the single-instance port by accident, start-up tries again after this.
inline constexpr auto lockRetry = 1s;
// ... for this long at most; then the launch gives up with the reason.
inline constexpr auto lockForeignHolderLimit = 30s;

// Pairing by a configured install code while the server is down: the first wait, doubled after
// each failure up to the longest.
inline constexpr auto zeroTouchFirstRetry = 10s;
inline constexpr auto zeroTouchLongestRetry = 600s;

// After the update installer has started, before the agent ends so the installer can replace it.
inline constexpr auto updateExit = 700ms;
// An update download gives up after this long without a byte, and when it is not done after the
// total: the agent must not stay "updating" behind a server that stalled.
inline constexpr auto downloadStall = 30s;
inline constexpr auto downloadTotal = 60min;

// The relay's first retry wait after a failure or a close by the server, doubled after each
// further one up to the longest; a connection that stayed open this long starts the count anew.
inline constexpr auto relayRetry = 3s;
inline constexpr auto relayLongestRetry = 60s;
inline constexpr auto relayStableConnection = 30s;
// A heartbeat the server answers while the relay waits shortens the wait to below this.
inline constexpr auto relayRetryAfterHeartbeat = 2s;
inline constexpr auto relayNoWebSocketRetry = 60s;
inline constexpr auto relayPingInterval = 20s;

inline constexpr auto powerCommandGrace = 5s;
inline constexpr auto rebootDelay = 5s;

inline constexpr auto linkTypeCache = 110s;
inline constexpr auto wolArmedCache = 300s;

// The on-site window's scene (QML engine, window, renderer) is given back once the window has been
// hidden and unneeded this long; the next prompt builds it again.
inline constexpr auto sceneRelease = 120s;
// Parts of a released scene are freed on later turns of the loop; the heap goes back after this.
inline constexpr auto sceneHeapReturn = 1s;

// WebRTC screen session.
// A screen capture at offer time may take this long before the offer fails.
inline constexpr auto rtcCaptureAtOffer = 30s;
// Each request for screen media; the chosen screen falls back to the default one after it.
inline constexpr auto rtcScreenRequest = 12s;
// A capture for a display switch or a recovery.
inline constexpr auto rtcRecapture = 20s;
// The answer waits for candidates, polling at this period up to the cap, then lets late host
// candidates in for the grace period when any candidate was found.
inline constexpr auto rtcCandidatePoll = 100ms;
inline constexpr auto rtcCandidateWaitCap = 12000ms;
inline constexpr auto rtcCandidateGrace = 800ms;
// The captured size shows in the statistics shortly after the track starts.
inline constexpr auto rtcSizeProbe = 300ms;
inline constexpr auto rtcStatsPeriod = 5s;

// WebRTC engine: the longest wait for any webrtcbin reply (descriptions, answer, statistics), and
// the dead-peer watch: a peer from which nothing has arrived for the silence limit is gone.
inline constexpr auto rtcEngineReply = 15s;
inline constexpr auto rtcPeerCheckPeriod = 5s;
inline constexpr auto rtcPeerSilenceLimit = 30s;
// After closing the data channel, before the pipeline stops, so the close reaches the browser.
inline constexpr auto rtcChannelCloseGrace = 100ms;
// The longest wait for the addresses of an offer's STUN and TURN servers: a site's DNS answers
// well within it, and the answer to a controller must not wait for one that does not answer.
inline constexpr auto rtcIceServerLookup = 300ms;

// The router panel tries a diagnosis once more after this when the first found no gateway or
// could not judge; the listening test's status is read at this period.
inline constexpr auto routerPanelRetry = 1s;
inline constexpr auto wolProbePoll = 2s;

// A delay in whole seconds, for the messages that name it.
constexpr std::chrono::seconds::rep wholeSeconds(std::chrono::milliseconds delay)
{
    return std::chrono::duration_cast<std::chrono::seconds>(delay).count();
}

} // namespace lumivo::delays
