#pragma once
// The Wayland backend of the host, for wlroots compositors (sway, cage, labwc, wayfire): the
// channel methods for displays, capture, input, waking the screen, and the permission and settings
// answers, over the compositor's screen copy and virtual input protocols.
#include "../common/desktop_host.h"

#include <QSocketNotifier>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::host {
template <class Capturer, class Request> class CaptureThread;
struct CaptureRequest;
} // namespace lumivo::host

namespace lumivo::host::wayland {

class DataControlClipboard;
class StillCapturer;
class VirtualInput;
class WaylandConnection;

class WaylandHost : public DesktopHost {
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

    QCoro::Task<Json> captureScreen(Json argument) override;
    Json wakeScreen() override;
    Json listDisplays() override;
    Json input(const Json& event) override;

    webrtc::gst::LiveScreenFactoryPtr liveScreen() const override;
    std::shared_ptr<SystemClipboard> clipboard() const override;

private:
    WaylandHost(std::string displayName, std::unique_ptr<WaylandConnection> connection);

    using StillThread = CaptureThread<StillCapturer, CaptureRequest>;

    bool trusted() const override;
    bool granted() const override;
    // Handles what the compositor sent while nobody was waiting (outputs added or removed).
    void dispatchPending();

    std::string m_displayName;
    std::unique_ptr<WaylandConnection> m_connection; // the event loop's own; capture has another
    std::unique_ptr<VirtualInput> m_input;
    std::unique_ptr<StillThread> m_capture;
    std::shared_ptr<DataControlClipboard> m_clipboard;
    std::unique_ptr<QSocketNotifier> m_events;
};

} // namespace lumivo::host::wayland
