/*
 * Gives a failure's controller-facing text: an AgentError's own text, else what() read as UTF-8.
 */
#include "base/errors.h"

namespace lumivo {

QString errorText(const std::exception& error)
{
    if (const auto* agentError = dynamic_cast<const AgentError*>(&error))
        return agentError->text();
    return QString::fromUtf8(error.what());
}

} // namespace lumivo
