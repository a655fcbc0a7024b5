#pragma once
// Reading JSON text that comes from outside the process: parseOutsideJson and
// tryParseOutsideJson (nesting bounded while parsing, limits::maxJsonDepth), and one member read
// without building the document.
#include "base/json.h"

#include <json_reader/bounded_json.h>

#include <optional>
#include <string>
#include <string_view>

namespace lumivo {

// The text of member `key` of the object `text` as jsonText gives it, read without building the
// document: none when `text` is not a JSON object within the limit, or the member is absent or an
// array or object. When the key repeats, the last one counts, as in the parsed document.
std::optional<std::string> topLevelMemberText(std::string_view text, std::string_view key);

} // namespace lumivo
