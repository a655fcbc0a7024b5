#pragma once
// Reading JSON text that comes from outside the process. The nesting is bounded while parsing
// (limits::maxJsonDepth), so no value that reaches the rest of the agent can exhaust the stack
// when it is copied, compared or written out again.
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

// The value of `text`. Throws Json::parse_error when it is not JSON, nests deeper than the limit
// or holds a number too large for a double.
Json parseOutsideJson(std::string_view text);

// The value of `text`, or none for anything parseOutsideJson refuses.
std::optional<Json> tryParseOutsideJson(std::string_view text);

// The text of member `key` of the object `text` as jsonText gives it, read without building the
// document: none when `text` is not a JSON object within the limit, or the member is absent or an
// array or object. When the key repeats, the last one counts, as in the parsed document.
std::optional<std::string> topLevelMemberText(std::string_view text, std::string_view key);

} // namespace lumivo
