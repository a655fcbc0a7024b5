#pragma once
// The plain, translated sentence a person reads beside a failure whose text is meant for programs
// (the host's "MissingPluginException(...)" that controllers match on): each road sends it as
// "message" next to "error".
#include "base/json.h"

#include <QString>
#include <exception>

namespace lumivo {

// "" when the failure's own text is already what a person should read.
QString plainFailureText(const std::exception& error);

// `answer` with the failure added after what it holds: "error", the failure's text that programs
// match on, and "message", the plain sentence, when the failure has one of its own.
Json withFailure(Json answer, const std::exception& error);

} // namespace lumivo
