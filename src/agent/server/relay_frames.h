#pragma once
// The relay's text frames: a message from the server read as a JSON object, and an answer
// written as JSON text.
#include "base/json.h"

#include <QString>

namespace lumivo {

// Throws FormatError when `text` is not JSON or not an object.
Json parseRelayMessage(const QString& text);

// Text frames must carry valid UTF-8: a stray byte in a result is replaced, so it does not lose
// the whole answer.
QString relayFrameText(const Json& value);

} // namespace lumivo
