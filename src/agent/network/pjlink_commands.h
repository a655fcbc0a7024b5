#pragma once
// The "pjlink" and "pjlink_scan" commands: switch or read one projector, and find the PJLink
// projectors of a /24.
#include "base/agent_context.h"
#include "base/json.h"

#include <QString>

#include <qcorotask.h>

namespace lumivo {

// Power "on"/"off", an input, or (with neither) the state queries; answers ok, host,
// targetDeviceId and the projector's answers.
QCoro::Task<Json> pjlinkCommand(AgentContext& agent, Json payload);

struct PjlinkScanOptions {
    // Where projectors listen; tests move it off the well-known port.
    int port = 4352;
};

// Probes prefix.1..prefix.254 in batches of "concurrency" and lists the PJLink devices found,
// sorted by the last number of the address.
QCoro::Task<Json> pjlinkScan(AgentContext& agent, Json payload, PjlinkScanOptions options = {});

// The a.b.c prefix of "a.b.c.d" or "a.b.c.d/len": four parts, each a number 0..255; "" otherwise.
QString scanPrefix(const QString& cidr);

} // namespace lumivo
