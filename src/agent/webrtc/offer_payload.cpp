/*
 * Reads the parts of a controller's offer payload, each with a fixed fallback: a missing type
 * becomes "offer", a missing server list becomes the build's STUN server and a missing display
 * becomes 1.
 */
#include "webrtc/offer_payload.h"

#include "remote/capture_pipeline.h"

#include <QRegularExpression>

namespace lumivo::webrtc {

namespace {

// An empty type cannot be applied either, so it is read like a missing one.
QString descriptionType(const Json& object)
{
    const QString type = memberText(object, "type");
    return type.isEmpty() ? QStringLiteral("offer") : type;
}

} // namespace

std::optional<SessionDescription> readSdp(const Json& payload)
{
    if (!payload.is_object())
        return std::nullopt;
    const auto sdp = payload.find("sdp");
    if (sdp == payload.end())
        return std::nullopt;
    // A nested description takes its type from the nested object, while a text description takes
    // it from the payload itself.
    if (sdp->is_object()) {
        const QString text = memberText(*sdp, "sdp");
        if (text.isEmpty())
            return std::nullopt;
        return SessionDescription{text, descriptionType(*sdp)};
    }
    // Any other shape of "sdp", empty text included, gives none.
    if (sdp->is_string() && !sdp->get<std::string>().empty())
        return SessionDescription{jsonText(*sdp), descriptionType(payload)};
    return std::nullopt;
}

QString defaultStunUrl()
{
    return QStringLiteral(LUMIVO_DEFAULT_STUN_URL);
}

Json iceServersFrom(const Json& payload)
{
    const auto servers = payload.is_object() ? payload.find("iceServers") : payload.end();
    // Non-object entries are dropped, so a list that held only such entries gives an empty array
    // rather than the default server.
    if (servers != payload.end() && servers->is_array() && !servers->empty()) {
        Json entries = Json::array();
        for (const Json& entry : *servers)
            if (entry.is_object())
                entries.push_back(entry);
        return entries;
    }
    return Json::array({Json{{"urls", defaultStunUrl().toStdString()}}});
}

int offerDisplay(const Json& payload)
{
    // Only an absent display gives 1 here; any value that is present goes to readDisplay.
    if (!payload.is_object() || !payload.contains("display"))
        return 1;
    return readDisplay(payload["display"]);
}

QString candidateType(const QString& candidate)
{
    // Matches the first " typ " followed by word characters, so "... 5000 typ host" gives "host".
    static const QRegularExpression typ(QStringLiteral(R"( typ (\w+))"));
    const QRegularExpressionMatch match = typ.match(candidate);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("?");
}

} // namespace lumivo::webrtc
