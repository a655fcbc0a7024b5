#pragma once
// Reading the engine's statistics reports: the captured screen size, and the one-line summary
// the session logs every few seconds.
#include "base/json.h"

#include <QSize>
#include <QString>
#include <optional>
#include <vector>

namespace lumivo::webrtc {

// The size of the first video "media-source" report with a width of 1 or more and a height above 0.
std::optional<QSize> mediaSourceSize(const std::vector<Json>& reports);

struct StatsSummary {
    // "송신 30.0fps · 1920x1080 · 제한=none · RTT 12ms · 손실 0", trimmed; empty when no report counts.
    QString line;
    // An outbound video report showed no frame encoded so far.
    bool noFramesEncoded = false;
};

// Builds the summary from the reports in their order. `previousFrames` is the frame count of the
// last period; it is updated so the next period's rate is measured from here.
StatsSummary summarizeStats(const std::vector<Json>& reports, qint64& previousFrames, int periodSeconds);

} // namespace lumivo::webrtc
