#pragma once
// The network tools the commands reach: Wake-on-LAN relay, listening test and setup, PJLink
// control and scan. Owns the listening window, which the console reads as well.
#include "base/agent_context.h"
#include "base/json.h"
#include "network/pjlink_commands.h"
#include "network/wol_probe.h"

#include <qcorotask.h>

namespace lumivo {

class BackgroundTasks;

class NetworkTools {
public:
    NetworkTools(AgentContext& agent, BackgroundTasks& background)
        : m_agent(agent), m_background(background), m_probe(agent)
    {}

    QCoro::Task<Json> wolRelay(Json payload);
    QCoro::Task<Json> wolProbe(Json payload) { return m_probe.wolProbe(std::move(payload)); }
    QCoro::Task<Json> wolSetup();
    QCoro::Task<Json> pjlink(Json payload) { return pjlinkCommand(m_agent, std::move(payload)); }
    QCoro::Task<Json> pjlinkScan(Json payload) { return lumivo::pjlinkScan(m_agent, std::move(payload)); }

    WolProbe& probe() { return m_probe; }

private:
    AgentContext& m_agent;
    BackgroundTasks& m_background;
    WolProbe m_probe;
};

} // namespace lumivo
