#include "x11_host.h"

#include "capture_worker.h"
#include "channel/channel_methods.h"
#include "host_channel.h"
#include "input_handler.h"
#include "live_screen_capture.h"
#include "randr_displays.h"
#include "screen_wake.h"
#include "session_lock.h"
#include "settings_panes.h"
#include "xtest_injector.h"

#include <qcorofuture.h>

namespace lumivo::host::x11 {

namespace {

Json paneOpened(const std::optional<QString>& target, const char* key, bool value, const char* error)
{
    if (!target)
        return Json{{"ok", false}, {"error", error}};
    return Json{{"ok", true}, {key, value}};
}

QCoro::Task<ChannelReply> answer(ChannelReply reply)
{
    co_return reply;
}

} // namespace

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

Json X11Host::accessibilityStatus() const
{
    return Json{{"trusted", trusted()}};
}

Json X11Host::requestAccessibility()
{
    const bool isTrusted = trusted();
    if (!isTrusted)
        openAccessibilitySettings();
    return Json{{"ok", true}, {"trusted", isTrusted}};
}

Json X11Host::openAccessibilitySettings()
{
    return paneOpened(openFirstPane(accessibilityPanes()), "trusted", trusted(), "invalid accessibility settings URL");
}

Json X11Host::screenRecordingStatus() const
{
    return Json{{"granted", granted()}};
}

Json X11Host::requestScreenRecording()
{
    const bool isGranted = granted();
    if (!isGranted)
        openScreenRecordingSettings();
    return Json{{"ok", true}, {"granted", isGranted}};
}

Json X11Host::openScreenRecordingSettings()
{
    return paneOpened(openFirstPane(screenRecordingPanes()), "granted", granted(),
                      "invalid screen recording settings URL");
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

Json X11Host::openSleepSettings()
{
    if (const auto target = openFirstPane(sleepPanes()))
        return Json{{"ok", true}, {"target", target->toStdString()}};
    return Json{{"ok", false}, {"error", "unable to open sleep/energy settings"}};
}

Json X11Host::listDisplays() const
{
    return displayListJson(m_monitors->displays());
}

Json X11Host::input(const Json& event)
{
    return m_input->handle(event);
}

void X11Host::registerMethods(HostChannel& channel)
{
    // The table's functions are plain calls returning tasks: no coroutine outlives a lambda.
    const auto sync = [&channel](QLatin1StringView name, auto method) {
        channel.add(name, [method](const Json&) { return answer(ChannelReply::of(method())); });
    };
    sync(host_method::accessibilityStatus, [this] { return accessibilityStatus(); });
    sync(host_method::requestAccessibility, [this] { return requestAccessibility(); });
    sync(host_method::openAccessibilitySettings, [this] { return openAccessibilitySettings(); });
    sync(host_method::screenRecordingStatus, [this] { return screenRecordingStatus(); });
    sync(host_method::requestScreenRecording, [this] { return requestScreenRecording(); });
    sync(host_method::openScreenRecordingSettings, [this] { return openScreenRecordingSettings(); });
    channel.add(host_method::captureScreen, [this](const Json& argument) { return captureReply(argument); });
    sync(host_method::wakeScreen, [this] { return wakeScreen(); });
    sync(host_method::openSleepSettings, [this] { return openSleepSettings(); });
    sync(host_method::listDisplays, [this] { return listDisplays(); });
    channel.add(host_method::input, [this](const Json& event) {
        return answer(event.is_object() ? ChannelReply::of(input(event)) : ChannelReply::notImplemented());
    });
}

QCoro::Task<ChannelReply> X11Host::captureReply(Json argument)
{
    co_return ChannelReply::of(co_await captureScreen(std::move(argument)));
}

} // namespace lumivo::host::x11
