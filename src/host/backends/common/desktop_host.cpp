#include "desktop_host.h"

#include "channel/channel_methods.h"
#include "host_channel.h"
#include "settings_panes.h"

namespace lumivo::host {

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

Json DesktopHost::accessibilityStatus() const
{
    return Json{{"trusted", trusted()}};
}

Json DesktopHost::requestAccessibility()
{
    const bool isTrusted = trusted();
    if (!isTrusted)
        openAccessibilitySettings();
    return Json{{"ok", true}, {"trusted", isTrusted}};
}

Json DesktopHost::openAccessibilitySettings()
{
    return paneOpened(openFirstPane(accessibilityPanes()), "trusted", trusted(), "invalid accessibility settings URL");
}

Json DesktopHost::screenRecordingStatus() const
{
    return Json{{"granted", granted()}};
}

Json DesktopHost::requestScreenRecording()
{
    const bool isGranted = granted();
    if (!isGranted)
        openScreenRecordingSettings();
    return Json{{"ok", true}, {"granted", isGranted}};
}

Json DesktopHost::openScreenRecordingSettings()
{
    return paneOpened(openFirstPane(screenRecordingPanes()), "granted", granted(),
                      "invalid screen recording settings URL");
}

Json DesktopHost::openSleepSettings()
{
    if (const auto target = openFirstPane(sleepPanes()))
        return Json{{"ok", true}, {"target", target->toStdString()}};
    return Json{{"ok", false}, {"error", "unable to open sleep/energy settings"}};
}

void DesktopHost::registerMethods(HostChannel& channel)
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

QCoro::Task<ChannelReply> DesktopHost::captureReply(Json argument)
{
    co_return ChannelReply::of(co_await captureScreen(std::move(argument)));
}

} // namespace lumivo::host
