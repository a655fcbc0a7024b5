#pragma once
// The names that cross the system channel, written once: the agent calls the host's methods and
// the host registers its handlers under these same constants, so a misspelt name fails to compile
// instead of answering "not implemented". Names compare exactly, letter case included.
#include <QLatin1StringView>

namespace lumivo {

// Logic -> host: what the host offers.
namespace host_method {
// The displays in the one order capture and input number them by (main first, then by x, y).
inline constexpr QLatin1StringView listDisplays{"listDisplays"};
// A JPEG of one display, with its size and the cursor shape.
inline constexpr QLatin1StringView captureScreen{"captureScreen"};
// Wakes a blanked screen and tells whether the session is locked.
inline constexpr QLatin1StringView wakeScreen{"wakeScreen"};
// One pointer, key or text event.
inline constexpr QLatin1StringView input{"input"};
inline constexpr QLatin1StringView accessibilityStatus{"accessibilityStatus"};
inline constexpr QLatin1StringView requestAccessibility{"requestAccessibility"};
inline constexpr QLatin1StringView openAccessibilitySettings{"openAccessibilitySettings"};
inline constexpr QLatin1StringView screenRecordingStatus{"screenRecordingStatus"};
inline constexpr QLatin1StringView requestScreenRecording{"requestScreenRecording"};
inline constexpr QLatin1StringView openScreenRecordingSettings{"openScreenRecordingSettings"};
inline constexpr QLatin1StringView openSleepSettings{"openSleepSettings"};
} // namespace host_method

// Host -> logic: tray and window events.
namespace agent_event {
inline constexpr QLatin1StringView trayOpenWindow{"trayOpenWindow"};
inline constexpr QLatin1StringView trayOpenSettings{"trayOpenSettings"};
inline constexpr QLatin1StringView trayMenuOpened{"trayMenuOpened"};
inline constexpr QLatin1StringView trayInstallUpdate{"trayInstallUpdate"};
inline constexpr QLatin1StringView windowHidden{"windowHidden"};
} // namespace agent_event

} // namespace lumivo
