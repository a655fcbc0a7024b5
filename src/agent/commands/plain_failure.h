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

// Adds "message" to a failure answer when the failure has a plain sentence of its own.
void addPlainFailureText(Json& answer, const std::exception& error);

} // namespace lumivo
