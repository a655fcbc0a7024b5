#pragma once

namespace lumivo::ui {

// Whether the desktop shows status-area icons (a StatusNotifier host on the session bus). A bare
// X server has none, and then the agent offers no tray icon at all rather than a broken one.
bool desktopOffersTray();

} // namespace lumivo::ui
