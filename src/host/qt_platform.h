#pragma once
// Which Qt platform the window runs on, chosen before the application object exists: Qt would
// otherwise abort in a Wayland session without its Wayland plugin, or with no display at all.
#include <QString>

namespace lumivo::host {

// Sets QT_QPA_PLATFORM unless the user set it: Wayland in a Wayland session (falling back to X11
// through Xwayland, then to an unseen offscreen window, when the compositor refuses), X11 under
// an X server, offscreen without either. Answers a line for stderr when the window cannot be shown
// where the session is, empty otherwise.
QString chooseQtPlatform();

} // namespace lumivo::host
