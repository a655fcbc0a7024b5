#pragma once
// The Wayland backend of the host, for wlroots compositors (sway, cage, labwc, wayfire): the
// channel methods for displays, capture, input, waking the screen, and the permission and settings
// answers, over the compositor's screen copy and virtual input protocols.
#include "base/json.h"
#include "channel/system_channel.h"
#include "host_backend.h"

#include <QSocketNotifier>
#include <memory>
#include <string>
#include <vector>

#include <qcorotask.h>

namespace lumivo::host {
class HostChannel;
}

namespace lumivo::host::wayland {

class CaptureThread;
class DataControlClipboard;
class VirtualInput;
class WaylandConnection;

class WaylandHost : public Backend {
public:
    struct Opened {
        std::unique_ptr<WaylandHost> host; // null when the compositor cannot serve
        std::string why;                   // what was found: the reason for the choice either way
    };
    // Connects to the compositor of `displayName` (WAYLAND_DISPLAY when empty) and checks that it
    // offers what the backend needs.
    static Opened open(const std::string& displayName = {});
    ~WaylandHost() override;
    WaylandHost(const WaylandHost&) = delete;
    WaylandHost& operator=(const WaylandHost&) = delete;

    // Adds every method this backend offers; the host must not call them after the backend is gone.
    void registerMethods(HostChannel& channel);

    Json accessibilityStatus() const;
    Json requestAccessibility();
    Json openAccessibilitySettings();
    Json screenRecordingStatus() const;
    Json requestScreenRecording();
    Json openScreenRecordingSettings();
    QCoro::Task<Json> captureScreen(Json argument);
    Json wakeScreen();
    Json openSleepSettings();
    Json listDisplays();
    Json input(const Json& event);

    webrtc::gst::LiveScreenFactoryPtr liveScreen() const override;
    std::shared_ptr<SystemClipboard> clipboard() const override;

private:
    WaylandHost(std::string displayName, std::unique_ptr<WaylandConnection> connection);

    QCoro::Task<ChannelReply> captureReply(Json argument);
    bool trusted() const;
    bool granted() const;
    // Handles what the compositor sent while nobody was waiting (outputs added or removed).
    void dispatchPending();

    std::string m_displayName;
    std::unique_ptr<WaylandConnection> m_connection; // the event loop's own; capture has another
    std::unique_ptr<VirtualInput> m_input;
    std::unique_ptr<CaptureThread> m_capture;
    std::shared_ptr<DataControlClipboard> m_clipboard;
    std::unique_ptr<QSocketNotifier> m_events;
};

} // namespace lumivo::host::wayland
