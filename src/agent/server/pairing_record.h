#pragma once
// A pairing turned into configuration. Both roads to a pairing write it the same way: the
// server's answer to an install code (the console and zero-touch pairing) and a record a
// controller hands over on the LAN API.
#include "base/agent_config.h"
#include "base/first_present.h"

namespace lumivo {

// Who the agent is once paired.
struct PairedIdentity {
    QString deviceId;
    QString token;
    QString installCode;
};

// The identity, the road's own settings `own`, then the settings `record` carries (poll interval;
// command, relay and consent switches; update manifest; LAN API port and bind address), each
// falling back to `current`.
ConfigUpdates pairingUpdates(const PairedIdentity& identity, ConfigUpdates own, const Json& record,
                             const AgentConfig& current);

} // namespace lumivo
