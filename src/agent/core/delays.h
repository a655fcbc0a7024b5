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

inline constexpr auto relayRetry = 3s;
inline constexpr auto relayNoWebSocketRetry = 60s;
inline constexpr auto relayPingInterval = 20s;

inline constexpr auto powerCommandGrace = 5s;
inline constexpr auto rebootDelay = 5s;

inline constexpr auto linkTypeCache = 110s;
inline constexpr auto wolArmedCache = 300s;

// WebRTC engine: the longest wait for any webrtcbin reply (descriptions, answer, statistics), and
// the dead-peer watch: a peer from which nothing has arrived for the silence limit is gone.
inline constexpr auto rtcEngineReply = 15s;
inline constexpr auto rtcPeerCheckPeriod = 5s;
inline constexpr auto rtcPeerSilenceLimit = 30s;
// After closing the data channel, before the pipeline stops, so the close reaches the browser.
inline constexpr auto rtcChannelCloseGrace = 100ms;

} // namespace lumivo::delays
