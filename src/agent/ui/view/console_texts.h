#pragma once
// The console's small text rules: what the title bar, the schedule rows and the connection
// information show for a given state.
#include "base/agent_config.h"
#include "base/json.h"

#include <QString>
#include <optional>

namespace lumivo::ui {

// The device id trimmed, or the translated "not registered" text.
QString deviceIdText(const std::optional<AgentConfig>& config);
// Both id and token present.
bool pairedConfig(const std::optional<AgentConfig>& config);

// The label above the schedules, naming the venue when there is one.
QString scheduleSectionLabel(const QString& venueName);
bool scheduleEnabled(const Json& schedule);
// "time" and "name" as their plain text ("" when absent).
QString scheduleTime(const Json& schedule);
QString scheduleName(const Json& schedule);
// Weekdays, " · ", the action label (or the action), and the this-device mark.
QString scheduleSubtitle(const Json& schedule);

// A text trimmed, or "-" when absent or blank.
QString valueOrDash(const std::optional<QString>& text);
// The bound local API port, else the configured one, else the default.
QString portText(const std::optional<quint16>& httpPort, const std::optional<AgentConfig>& config);
QString networkText(const QString& linkType);

// The standing banner text, or the latest notice while it is fresh.
struct BannerText {
    QString text;
    bool notice = false; // shown in amber
};
BannerText bannerText(const std::optional<QString>& notice, bool noticeActive);

} // namespace lumivo::ui
