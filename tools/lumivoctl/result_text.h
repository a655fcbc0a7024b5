#pragma once
// Command results for people.
#include "json.h"
#include "output.h"

namespace lumivoctl {

inline QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// One "key: value" line per member; nested values as compact JSON.
void printMembers(const Output& out, const Json& result);

// What a failed answer says to a person: its "message" when the agent sent one, else its "error"
// (the host's "no such method" put plainly).
QString failureText(const Json& answer);

// A result whose own "ok" is false is a failure of the command (kAgentError with its "error").
void failOnResultError(const Json& result);

} // namespace lumivoctl
