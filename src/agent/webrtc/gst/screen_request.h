#pragma once
// What the engine reads to pick and size a screen capture: the "video" constraint of a media
// request (source id, frame rate) and the host's display list (rectangles of the desktop).
#include "base/json.h"
#include "screen_track.h"

#include <QString>
#include <optional>
#include <vector>

namespace lumivo::webrtc::gst {

inline constexpr int kDefaultFrameRate = 30;
inline constexpr int kMaxFrameRate = 60;
// No desktop coordinate or side reaches this (X11 caps a screen at 32767): sums of two stay in an int.
inline constexpr int kMaxDesktopExtent = 1 << 16;

// The id of the source a "video" constraint names: {"deviceId": {"exact": id}}, {"deviceId":
// id} or {"deviceId": {"ideal": id}}; none for `true` or a constraint without an id.
std::optional<QString> requestedId(const Json& video);

// Frames a second from "mandatory.frameRate" or "frameRate": the default when absent or below 1,
// at most kMaxFrameRate.
int requestedFrameRate(const Json& video);

// The rectangles of the host's display list ([{"x", "y", "w", "h"}, ...]) in its order; an entry
// that is no object, has an empty side or a number beyond kMaxDesktopExtent is skipped.
std::vector<DesktopRect> displayRects(const Json& list);

} // namespace lumivo::webrtc::gst
