#pragma once
// The real agent for the targets that run its routes and commands.
#include "fuzz_support.h"

namespace lumivo {
class HostHandler;
class RemoteAgent;
class SystemChannel;
} // namespace lumivo

namespace lumivo::fuzz {

inline constexpr char kDeviceId[] = "DEV-FUZZ";
inline constexpr char kToken[] = "TOK-FUZZ";

// The real agent, started once: paired as kDeviceId/kToken, no relay, no polling, no update
// check. Before it starts, the process moves into a network namespace of its own (only a loopback
// there, so no command can reach another machine) and every action that would reach outside the
// process (power, killing processes, installers, opening URLs, the screen tools) is a no-op.
// Product delays run at a tiny fraction of their length.
class FuzzAgent {
public:
    static FuzzAgent& instance();

    RemoteAgent& agent();
    SystemChannel& channel();
    // What answers the agent's calls to the host; nullptr: every method is "not implemented".
    void setHost(HostHandler* host);
    // Lets the work the last input started run briefly, so its quick faults show on this input.
    void settle();

private:
    FuzzAgent();
};

} // namespace lumivo::fuzz
