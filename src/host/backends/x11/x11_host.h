#pragma once
// The X11 backend of the host: the channel methods for displays, capture, input, waking the
// screen, and the permission and settings answers, for one X display.
#include "base/json.h"
#include "channel/system_channel.h"
#include "host_backend.h"
#include "webrtc/gst/live_screen.h"
#include "x11_connection.h"

#include <memory>
#include <string>

#include <qcorotask.h>

namespace lumivo::host {
class HostChannel;
}

namespace lumivo::host::x11 {

class CaptureWorker;
class InputHandler;
class MonitorReader;
class ScreenWaker;
class XTestInjector;

class X11Host : public Backend {
public:
    // Null when the display cannot be opened (no X server: the host runs headless).
    static std::unique_ptr<X11Host> open(const std::string& displayName = {});
    ~X11Host() override;
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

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
    Json listDisplays() const;
    Json input(const Json& event);

    // The live picture of this display for the WebRTC engine.
    webrtc::gst::LiveScreenFactoryPtr liveScreen() const override;

private:
    X11Host(const std::string& displayName, DisplayHandle display);

    QCoro::Task<ChannelReply> captureReply(Json argument);
    bool trusted() const;
    bool granted() const;

    std::string m_displayName;
    DisplayHandle m_display; // the event loop's own connection; capture has another
    std::unique_ptr<MonitorReader> m_monitors;
    std::unique_ptr<XTestInjector> m_injector;
    std::unique_ptr<InputHandler> m_input;
    std::unique_ptr<CaptureWorker> m_capture;
    std::unique_ptr<ScreenWaker> m_waker;
};

} // namespace lumivo::host::x11
