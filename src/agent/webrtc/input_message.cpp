/*
 * Splits a data-channel text into its kind and its remaining members, rejecting anything that is
 * not a JSON object or has no kind.
 */
#include "webrtc/input_message.h"

#include "base/outside_json.h"

namespace lumivo::webrtc {

std::optional<InputMessage> parseInputMessage(const QByteArray& text)
{
    std::optional<Json> parsed = tryParseOutsideJson(std::string_view(text.constData(), text.size()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    Json message = std::move(*parsed);
    const auto t = message.find("t");
    // A present, non-null "t" wins even when it reads as empty, in which case the message is
    // rejected instead of falling back to "kind".
    const QString kind = t != message.end() && !t->is_null() ? jsonText(*t) : memberText(message, "kind");
    if (kind.isEmpty())
        return std::nullopt;
    message.erase("t");
    message.erase("kind");
    return InputMessage{kind, std::move(message)};
}

} // namespace lumivo::webrtc
