#pragma once
// Wake-on-LAN on the server's behalf: an awake agent broadcasts the magic packet for a sleeping
// machine of its LAN and then checks whether that machine's agent answers on its local API.
#include "base/agent_context.h"
#include "base/json.h"

#include <QString>
#include <chrono>

#include <qcorotask.h>

namespace lumivo {

class BackgroundTasks;

// Polls GET http://host:port/ping until it answers 200 or `timeout` (a product delay) passes:
// {targetReachable, verifyHost, verifyPort, verifyAttempts[, verifyReason]}.
QCoro::Task<Json> probeTargetAgent(QString host, int port, std::chrono::milliseconds timeout);

// The "wol_relay" command: sends at once and checks the target, or schedules the sending on
// `background` when "delaySec" is positive.
QCoro::Task<Json> wolRelay(AgentContext& agent, BackgroundTasks& background, Json payload);

// The "wol_setup" command: automatic setup exists only on Windows.
[[noreturn]] void wolSetup();

} // namespace lumivo
