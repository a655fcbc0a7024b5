/*
 * Wraps each host channel method in a typed call on top of SystemChannel. The status and query
 * calls swallow every std::exception into an empty or negative result, while input, the permission
 * requests and openSleepSettings let MissingHandlerError pass and turn an explicit refusal into
 * StateError through throwIfRefused. Small readers pull flags, ints, sizes and bytes out of answer
 * maps, each falling back instead of throwing on a wrong type.
 */
#include "channel/host_calls.h"

#include "base/errors.h"
#include "channel/channel_methods.h"
#include "channel/system_channel.h"

#include <climits>
#include <cstdint>

namespace lumivo {
namespace {

bool flagOf(const Json& answer, const char* key)
{
    // Anything but a map, a missing key or a non-boolean value reads as false: {"trusted": 1}
    // gives false.
    if (!answer.is_object())
        return false;
    const auto it = answer.find(key);
    return it != answer.end() && it->is_boolean() && it->get<bool>();
}

// Fails when the host answered a map with "ok" false.
void throwIfRefused(const Json& answer, const char* fallback)
{
    if (!answer.is_object())
        return;
    const auto ok = answer.find("ok");
    // Only an explicit boolean false refuses; a map without "ok", or with "ok" as a string, counts
    // as success.
    if (ok == answer.end() || !ok->is_boolean() || ok->get<bool>())
        return;
    const QString error = memberText(answer, "error");
    throw StateError(error.isEmpty() ? QString::fromLatin1(fallback) : error);
}

// An int member; `fallback` when absent, not an integer or out of the int range.
int intMember(const Json& map, const char* key, int fallback)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number_integer())
        return fallback;
    // nlohmann reports unsigned values as integers too, and one above INT_MAX, such as 3000000000,
    // must fall back instead of wrapping.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        return value <= std::uint64_t(INT_MAX) ? static_cast<int>(value) : fallback;
    }
    const auto value = it->get<std::int64_t>();
    return value >= INT_MIN && value <= INT_MAX ? static_cast<int>(value) : fallback;
}

// A picture size from the host; 0 (not said) when absent, negative or beyond an int.
int sizeMember(const Json& map, const char* key)
{
    const auto it = map.find(key);
    if (it == map.end() || !it->is_number())
        return 0;
    // Doubles are rounded: 1919.6 gives 1920, and -3 gives 0.
    return roundedWithin(it->get<double>(), 0, INT_MAX).value_or(0);
}

QByteArray binaryMember(const Json& map, const char* key)
{
    const auto it = map.find(key);
    // Only a JSON binary value carries picture bytes; a string or an array of numbers gives an
    // empty array.
    if (it == map.end() || !it->is_binary())
        return {};
    const auto& bytes = it->get_binary();
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

} // namespace

QCoro::Task<std::vector<DisplayInfo>> HostCalls::listDisplays()
{
    try {
        const ChannelReply reply = co_await m_channel.invoke(host_method::listDisplays);
        if (!reply.implemented)
            co_return std::vector<DisplayInfo>();
        co_return readDisplayList(reply.value);
    } catch (const std::exception&) {
        co_return std::vector<DisplayInfo>();
    }
}

QCoro::Task<std::optional<HostPicture>> HostCalls::captureScreen(int display, double scale)
{
    Json reply;
    try {
        const Json argument = {{"scale", scale}, {"display", display}};
        const ChannelReply answer = co_await m_channel.invoke(host_method::captureScreen, argument);
        if (!answer.implemented)
            co_return std::nullopt;
        reply = answer.value;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
    if (!reply.is_object())
        co_return std::nullopt;
    HostPicture picture;
    picture.jpeg = binaryMember(reply, "data");
    // A picture without bytes counts as no capture at all.
    if (picture.jpeg.isEmpty())
        co_return std::nullopt;
    picture.cursor = memberText(reply, "cursor");
    picture.width = sizeMember(reply, "width");
    picture.height = sizeMember(reply, "height");
    picture.sourceWidth = sizeMember(reply, "sourceWidth");
    picture.sourceHeight = sizeMember(reply, "sourceHeight");
    // The display defaults to the one asked for, and the count to 1, when the host leaves them
    // out.
    picture.display = intMember(reply, "display", display);
    picture.displayCount = intMember(reply, "displayCount", 1);
    co_return picture;
}

QCoro::Task<std::optional<bool>> HostCalls::wakeScreen()
{
    try {
        const ChannelReply reply = co_await m_channel.invoke(host_method::wakeScreen);
        if (!reply.implemented || !reply.value.is_object())
            co_return std::nullopt;
        const auto locked = reply.value.find("locked");
        // An answered map without a boolean "locked" reads as unlocked, not as unknown.
        co_return locked != reply.value.end() && locked->is_boolean() && locked->get<bool>();
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

QCoro::Task<bool> HostCalls::accessibilityTrusted()
{
    try {
        const Json answer = co_await m_channel.invokeOrThrow(host_method::accessibilityStatus);
        // MissingHandlerError from invokeOrThrow is caught here too, so a host without the method
        // reads as not trusted.
        co_return flagOf(answer, "trusted");
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<bool> HostCalls::screenRecordingGranted()
{
    try {
        const Json answer = co_await m_channel.invokeOrThrow(host_method::screenRecordingStatus);
        co_return flagOf(answer, "granted");
    } catch (const std::exception&) {
        co_return false;
    }
}

QCoro::Task<> HostCalls::input(Json event)
{
    // The event goes to the host as given; failures of the channel call reach the caller.
    const Json answer = co_await m_channel.invokeOrThrow(host_method::input, event);
    throwIfRefused(answer, "input failed");
}

QCoro::Task<bool> HostCalls::requestAccessibility()
{
    const Json answer = co_await m_channel.invokeOrThrow(host_method::requestAccessibility);
    throwIfRefused(answer, "accessibility request failed");
    // The flag is read only after a refusal has been ruled out.
    co_return flagOf(answer, "trusted");
}

QCoro::Task<bool> HostCalls::requestScreenRecording()
{
    const Json answer = co_await m_channel.invokeOrThrow(host_method::requestScreenRecording);
    throwIfRefused(answer, "screen recording request failed");
    co_return flagOf(answer, "granted");
}

QCoro::Task<> HostCalls::openSleepSettings()
{
    const Json answer = co_await m_channel.invokeOrThrow(host_method::openSleepSettings);
    throwIfRefused(answer, "failed to open sleep settings");
}

} // namespace lumivo
