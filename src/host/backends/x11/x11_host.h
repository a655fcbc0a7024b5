#pragma once
// The X11 backend of the host: the channel methods for displays, capture, input, waking the
// screen, and the permission and settings answers, for one X display.
#include "../common/desktop_host.h"
#include "webrtc/gst/live_screen.h"
#include "x11_connection.h"

#include <memory>
#include <string>

namespace lumivo::host {
template <class Capturer, class Request> class CaptureThread;
struct CaptureRequest;
} // namespace lumivo::host

namespace lumivo::host::x11 {

class InputHandler;
class MonitorReader;
class ScreenCapturer;
class ScreenWaker;
class XTestInjector;

class X11Host : public DesktopHost {
public:
    // Null when the display cannot be opened (no X server: the host runs headless).
    static std::unique_ptr<X11Host> open(const std::string& displayName = {});
    ~X11Host() override;
    X11Host(const X11Host&) = delete;
    X11Host& operator=(const X11Host&) = delete;

    QCoro::Task<Json> captureScreen(Json argument) override;
    Json wakeScreen() override;
    Json listDisplays() override;
    Json input(const Json& event) override;

    // The live picture of this display for the WebRTC engine.
    webrtc::gst::LiveScreenFactoryPtr liveScreen() const override;

private:
    X11Host(const std::string& displayName, DisplayHandle display);

    using CaptureWorker = CaptureThread<ScreenCapturer, CaptureRequest>;

    bool trusted() const override;
    bool granted() const override;

    std::string m_displayName;
    DisplayHandle m_display; // the event loop's own connection; capture has another
    std::unique_ptr<MonitorReader> m_monitors;
    std::unique_ptr<XTestInjector> m_injector;
    std::unique_ptr<InputHandler> m_input;
    std::unique_ptr<CaptureWorker> m_capture;
    std::unique_ptr<ScreenWaker> m_waker;
};

} // namespace lumivo::host::x11
