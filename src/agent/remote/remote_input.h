#pragma once
// Mouse and keyboard events from a controller, handed to the host's injection.
#include "base/json.h"
#include "channel/host_calls.h"

#include <functional>
#include <qcorotask.h>

namespace lumivo {

// The label a hotkey name shows on the banner ("ctrl" -> "Ctrl", "cmd" -> "Win", "x" -> "X").
QString hotkeyLabel(const QString& name);

class RemoteInput {
public:
    using NoticeSink = std::function<void(const QString&)>;

    RemoteInput(SystemChannel& channel, NoticeSink showBannerNotice)
        : m_host(channel), m_showBannerNotice(std::move(showBannerNotice))
    {
    }

    // Fails with the host's refusal (as a state error) or the channel's own failure.
    QCoro::Task<Json> inputEvent(const QString& kind, const Json& payload);

private:
    HostCalls m_host;
    NoticeSink m_showBannerNotice;
};

} // namespace lumivo
