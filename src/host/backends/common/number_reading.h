#pragma once
// How the host reads numbers out of channel values. Anything that is not a finite number counts as
// missing, so NaN, infinities and unparsable texts can never reach a coordinate or a count.
#include "base/json.h"

#include <cstdint>
#include <optional>

namespace lumivo::host {

// A double, an integer, or a text holding a decimal number in full (no surrounding white space or
// trailing characters); none for anything else.
std::optional<double> optionalNumber(const Json& value);

// optionalNumber of member `key`, none when `object` is not a map or lacks the member.
std::optional<double> memberNumber(const Json& object, const char* key);

// A JSON number (integer or double, not text), finite; none otherwise.
std::optional<double> strictNumber(const Json& value);

// Truncation toward zero that saturates at the target type's limits instead of overflowing.
std::int64_t truncateToInt64(double value);
std::int32_t truncateToInt32(double value);

} // namespace lumivo::host
