#include "webrtc/input_message.h"

namespace lumivo::webrtc {

std::optional<InputMessage> parseInputMessage(const QByteArray& text)
{
    Json message = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    if (!message.is_object())
        return std::nullopt;
    const auto t = message.find("t");
    const QString kind = t != message.end() && !t->is_null() ? jsonText(*t) : memberText(message, "kind");
    if (kind.isEmpty())
        return std::nullopt;
    message.erase("t");
    message.erase("kind");
    return InputMessage{kind, std::move(message)};
}

} // namespace lumivo::webrtc
