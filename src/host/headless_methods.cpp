#include "headless_methods.h"

#include "channel/channel_methods.h"
#include "host_channel.h"

namespace lumivo::host {

namespace {

QCoro::Task<ChannelReply> answer(Json value)
{
    co_return ChannelReply::of(std::move(value));
}

} // namespace

void registerHeadlessMethods(HostChannel& channel)
{
    channel.add(host_method::accessibilityStatus, [](const Json&) { return answer(Json{{"trusted", false}}); });
    channel.add(host_method::screenRecordingStatus, [](const Json&) { return answer(Json{{"granted", false}}); });
}

} // namespace lumivo::host
