#pragma once
// The three conditions remote control on an unattended PC depends on: input allowed, screen
// readable, and no sleep; with the actions that fix each.
#include "base/agent_context.h"
#include "base/json.h"
#include "channel/host_calls.h"

#include <QStringList>
#include <optional>
#include <qcorotask.h>

namespace lumivo {

class Permissions {
public:
    Permissions(AgentContext& agent, SystemChannel& channel) : m_agent(agent), m_host(channel) {}

    // Each is none until first read.
    const std::optional<bool>& accessibilityTrusted() const { return m_accessibilityTrusted; }
    const std::optional<bool>& screenRecordingGranted() const { return m_screenRecordingGranted; }
    const std::optional<bool>& sleepDisabled() const { return m_sleepDisabled; }
    // What can still sleep or blank, as of the last sleep reading (Korean source texts).
    const QStringList& sleepStillPossible() const { return m_sleepStillPossible; }

    // Never fail: an unreadable permission counts as missing, unreadable sleep as unknown.
    QCoro::Task<> refreshAccessibilityStatus();
    QCoro::Task<> refreshScreenRecordingStatus();
    QCoro::Task<> refreshSleepStatus();

    // Fail with a state error carrying the host's or the tool's reason.
    QCoro::Task<Json> openAccessibilitySettings();
    QCoro::Task<Json> openScreenRecordingSettings();
    QCoro::Task<Json> openSleepSettings();
    QCoro::Task<Json> disableSleep();

private:
    AgentContext& m_agent;
    HostCalls m_host;
    std::optional<bool> m_accessibilityTrusted;
    std::optional<bool> m_screenRecordingGranted;
    std::optional<bool> m_sleepDisabled;
    QStringList m_sleepStillPossible;
};

} // namespace lumivo
