#include "server/relay_frames.h"

#include "base/outside_json.h"
#include "server/api_client.h"

namespace lumivo {

QString relayFrameText(const Json& value)
{
    return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json parseRelayMessage(const QString& text)
{
    const std::string utf8 = text.toStdString();
    Json message;
    try {
        message = parseOutsideJson(utf8);
    } catch (const Json::parse_error& error) {
        throw FormatError(QString::fromUtf8(error.what()));
    }
    if (!message.is_object())
        throw FormatError(QStringLiteral("relay message is not a JSON object: ") + text.left(200));
    return message;
}

} // namespace lumivo
