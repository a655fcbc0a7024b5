#pragma once
// The command line read against the verb table. Every argument must be valid UTF-8 (the agent's
// wire is JSON text); a negative number is an operand, not an option.
#include "session.h"

namespace lumivoctl {

enum class Action { Run, Help, Version, Manual, BashCompletion };

struct CommandLine {
    Action action = Action::Run;
    Invocation invocation;
    // For help: the verb words asked about (possibly a group such as "files").
    QStringList topic;
};

// Fails with kUsage. `resolved` is set as soon as the verb is known, so a usage error can show
// that verb's usage line.
CommandLine parseCommandLine(int argc, char** argv, const Verb*& resolved);

} // namespace lumivoctl
