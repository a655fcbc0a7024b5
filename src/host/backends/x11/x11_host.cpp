#include "x11_host.h"

#include "../common/capture_thread.h"
#include "../common/session_lock.h"
#include "input_handler.h"
#include "live_screen_capture.h"
#include "randr_displays.h"
#include "screen_capturer.h"
#include "screen_wake.h"
#include "xtest_injector.h"

#include <qcorofuture.h>

namespace lumivo::host::x11 {

std::unique_ptr<X11Host> X11Host::open(const std::string& displayName)
{
    DisplayHandle display = openDisplay(displayName);
    if (!display)
        return nullptr;
    return std::unique_ptr<X11Host>(new X11Host(displayName, std::move(display)));
}

X11Host::X11Host(const std::string& displayName, DisplayHandle display)
    : m_displayName(displayName), m_display(std::move(display)),
      m_monitors(std::make_unique<MonitorReader>(m_display.get())),
      m_injector(std::make_unique<XTestInjector>(m_display.get())),
      m_input(std::make_unique<InputHandler>(*m_monitors, *m_injector)),
      m_capture(std::make_unique<CaptureWorker>(displayName)), m_waker(std::make_unique<ScreenWaker>(m_display.get()))
{}

X11Host::~X11Host()
{
    // Captures in flight finish first; borrowed keys are given back while the connection is open.
    m_capture.reset();
    m_input.reset();
    m_injector.reset();
}

webrtc::gst::LiveScreenFactoryPtr X11Host::liveScreen() const
{
    return std::make_shared<LiveScreenCaptureFactory>(m_displayName);
}

bool X11Host::trusted() const
{
    return m_injector->available();
}

bool X11Host::granted() const
{
    return rootReadable(m_display.get());
}

QCoro::Task<Json> X11Host::captureScreen(Json argument)
{
    const CaptureRequest request = readCaptureRequest(argument);
    co_return co_await m_capture->capture(request);
}

Json X11Host::wakeScreen()
{
    m_waker->wake();
    return Json{{"locked", sessionLocked()}};
}

Json X11Host::listDisplays()
{
    return displayListJson(m_monitors->displays());
}

Json X11Host::input(const Json& event)
{
    return m_input->handle(event);
}

} // namespace lumivo::host::x11
