#pragma once
// The host's methods as the agent calls them: one typed call per channel method, each reading the
// host's answer the one way the agent relies on. Callers never spell a method name or pick apart
// an answer map themselves.
#include "base/json.h"
#include "channel/display_list.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include <qcorotask.h>

namespace lumivo {

class SystemChannel;

// A still picture as the host's native capture answers it.
struct HostPicture {
    QByteArray jpeg;
    QString cursor; // the cursor shape's name; empty when the host names none
    int width = 0;
    int height = 0;
    int sourceWidth = 0; // 0 when the host does not say
    int sourceHeight = 0;
    int display = 1;
    int displayCount = 1;
};

class HostCalls {
public:
    explicit HostCalls(SystemChannel& channel) : m_channel(channel) {}

    // Never fail: an unreadable answer counts as "nothing".
    // The host's displays in its order; empty when the host has no list.
    QCoro::Task<std::vector<DisplayInfo>> listDisplays();
    // Display `display` (1-based; below 1 all of them) at `scale`; none when the host cannot capture.
    QCoro::Task<std::optional<HostPicture>> captureScreen(int display, double scale);
    // Wakes the screen; whether the session is locked, or none when the host cannot tell.
    QCoro::Task<std::optional<bool>> wakeScreen();
    // Whether input may be injected / the screen may be read; false when the host cannot tell.
    QCoro::Task<bool> accessibilityTrusted();
    QCoro::Task<bool> screenRecordingGranted();

    // Fail with MissingHandlerError when the host lacks the method, and with a StateError carrying
    // the host's reason when it refuses.
    // One event map ("kind" and its members).
    QCoro::Task<> input(Json event);
    // Asks for the permission (opening its settings pane when missing); whether it is held now.
    QCoro::Task<bool> requestAccessibility();
    QCoro::Task<bool> requestScreenRecording();
    QCoro::Task<> openSleepSettings();

private:
    SystemChannel& m_channel;
};

} // namespace lumivo
