#pragma once
// Reading a controller's "webrtc.offer" payload: the offer's description, the ICE servers, the
// display, and the type of each local candidate the answer will carry.
#include "base/json.h"
#include "webrtc/engine.h"

#include <QString>
#include <optional>

namespace lumivo::webrtc {

// The offer's description: "sdp" as a map {"sdp", "type"} or as text with the payload's "type".
// None when there is no SDP text; a missing type is "offer".
std::optional<SessionDescription> readSdp(const Json& payload);

// The map entries of a non-empty "iceServers" list, unchanged; otherwise one public STUN server.
Json iceServersFrom(const Json& payload);

// The STUN server of this build ({"urls": "stun:..."}).
QString defaultStunUrl();

// The display the offer asks for: "display" as an integer, 1 when absent or not an integer.
int offerDisplay(const Json& payload);

// The word after " typ " in a candidate line ("host", "srflx", "relay", ...), "?" when none.
QString candidateType(const QString& candidate);

} // namespace lumivo::webrtc
