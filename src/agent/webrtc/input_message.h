#pragma once
// One input message from the controller's data channel: a JSON object whose "t" (or "kind") names
// the event and whose other members are the input event's keys.
#include "base/json.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace lumivo::webrtc {

struct InputMessage {
    QString kind;
    // The message without "t" and "kind".
    Json event;
};

// None for text that is not a JSON object or that names no kind; "t" wins over "kind".
std::optional<InputMessage> parseInputMessage(const QByteArray& text);

} // namespace lumivo::webrtc
