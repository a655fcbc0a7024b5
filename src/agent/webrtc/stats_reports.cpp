/*
 * Reads WebRTC statistics reports: the captured screen size from the video media-source report,
 * and a one-line summary of sending rate, frame size, quality limitation, round-trip time and
 * loss. summarizeStats also keeps the caller's frame counter between ticks, which is how it works
 * out the rate and notices an encoder that has produced no frames.
 */
#include "webrtc/stats_reports.h"

#include <QStringList>
#include <cmath>

namespace lumivo::webrtc {

namespace {

bool isVideo(const Json& report)
{
    return memberText(report, "kind") == u"video";
}

std::optional<double> number(const Json& report, const char* key)
{
    const auto it = report.find(key);
    return it == report.end() ? std::nullopt : jsonNumber(*it);
}

// A value as the line shows it: whole numbers without a fraction, `missing` when absent.
QString valueText(const Json& report, const char* key, const QString& missing)
{
    const auto it = report.find(key);
    if (it == report.end() || it->is_null())
        return missing;
    // 1280 shows as "1280"; a value that is not whole, such as "bandwidth", is shown through
    // jsonText.
    if (const auto whole = jsonInt(*it))
        return QString::number(*whole);
    return jsonText(*it);
}

} // namespace

std::optional<QSize> mediaSourceSize(const std::vector<Json>& reports)
{
    for (const Json& report : reports) {
        if (!report.is_object() || memberText(report, "type") != u"media-source" || !isVideo(report))
            continue;
        const double width = number(report, "width").value_or(0);
        const double height = number(report, "height").value_or(0);
        // The first video media-source whose dimensions are both positive wins, and fractions are
        // cut off.
        if (width >= 1 && height > 0)
            return QSize(static_cast<int>(width), static_cast<int>(height));
    }
    return std::nullopt;
}

StatsSummary summarizeStats(const std::vector<Json>& reports, qint64& previousFrames, int periodSeconds)
{
    StatsSummary summary;
    // The reports come in any order; the line always reads sending, then RTT, then loss.
    QStringList sending, rtts, losses;
    for (const Json& report : reports) {
        if (!report.is_object())
            continue;
        const QString type = memberText(report, "type");
        if (type == u"outbound-rtp" && isVideo(report)) {
            const auto framesMember = report.find("framesEncoded");
            const qint64 frames = framesMember == report.end() ? 0 : jsonInt(*framesMember).value_or(0);
            // Frames encoded since the last tick, divided by the period: 300 frames now after 0
            // with a 10 s period gives 30.0 fps.
            const double fps = static_cast<double>(frames - previousFrames) / periodSeconds;
            // The counter is written back through the reference for the next tick.
            previousFrames = frames;
            // A count of zero, or a missing framesEncoded, marks the case where no frames were
            // encoded.
            if (frames == 0)
                summary.noFramesEncoded = true;
            sending << QStringLiteral("송신 ") + QString::number(fps, 'f', 1) + QStringLiteral("fps · ") +
                           valueText(report, "frameWidth", QStringLiteral("?")) + QLatin1Char('x') +
                           valueText(report, "frameHeight", QStringLiteral("?")) + QStringLiteral(" · 제한=") +
                           valueText(report, "qualityLimitationReason", QStringLiteral("-"));
        } else if (type == u"candidate-pair") {
            const auto nominated = report.find("nominated");
            // Only the nominated candidate pair contributes a round-trip time.
            if (nominated == report.end() || !nominated->is_boolean() || !nominated->get<bool>())
                continue;
            const double rtt = number(report, "currentRoundTripTime").value_or(0);
            // Seconds become rounded milliseconds, so 0.0425 gives 43ms.
            rtts << QStringLiteral(" · RTT ") + QString::number(std::llround(rtt * 1000)) + QStringLiteral("ms");
        } else if (type == u"remote-inbound-rtp") {
            losses << QStringLiteral(" · 손실 ") + valueText(report, "packetsLost", QStringLiteral("0"));
        }
    }
    // The parts are joined without a separator because each RTT and loss part starts with " · ",
    // and trimmed removes the leading space when no sending part comes first.
    summary.line = (sending + rtts + losses).join(QString()).trimmed();
    return summary;
}

} // namespace lumivo::webrtc
