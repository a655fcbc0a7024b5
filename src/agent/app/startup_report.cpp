/*
 * Builds the one-line start-up summary from the agent's live state and joins the parts with " · ".
 * The parts are the version, where the LAN API listens or why it does not, then the configuration
 * file, display backend and log destination when known, and finally exactly one pairing state.
 */
#include "app/startup_report.h"

#include "app/remote_agent.h"
#include "base/host_backend_info.h"
#include "base/agent_log.h"
#include "lan/local_api.h"
#include "server/api_client.h"
#include "server/zero_touch_pairing.h"

#include <QHostAddress>

namespace lumivo {

QString startupLine(RemoteAgent& agent, const QString& version)
{
    QStringList parts{QStringLiteral("lumivo-remote-agent %1 up").arg(version)};
    const AgentConfig* config = agent.config();
    const std::optional<quint16> port = agent.localApi().httpPort();
    // The address appears only when a port was bound and a configuration exists. An empty bind
    // text is shown as 0.0.0.0.
    if (port && config) {
        parts << QStringLiteral("LAN API http://%1:%2")
                     .arg(config->bindText.isEmpty() ? QStringLiteral("0.0.0.0") : config->bindText)
                     .arg(*port);
        if (QHostAddress(config->bindText).isLoopback())
            parts.last() += QStringLiteral(" (this machine only; CMS_AGENT_BIND=0.0.0.0 opens it to the LAN)");
    } else if (config) {
        // Reports the range from the configured port to nine above it, e.g. 8765 gives 8765-8774.
        parts << QStringLiteral("no LAN API: ports %1-%2 could not be bound (see the history)")
                     .arg(config->port)
                     .arg(config->port + 9);
    } else {
        parts << QStringLiteral("no LAN API: the configuration could not be read");
    }
    if (config)
        parts << QStringLiteral("config %1").arg(config->configFile);
    if (const HostBackendInfo backend = hostBackendInfo(); !backend.name.isEmpty())
        parts << QStringLiteral("display %1 (%2)").arg(backend.name, backend.reason);
    if (const AgentLog* log = AgentLog::installed())
        parts << QStringLiteral("log %1").arg(log->destination());

    // A start error outranks pairing: it is reported even when the configuration holds a device id
    // and token.
    if (agent.status() == AgentStatus::Error) {
        // With no error text stored, the part ends in an empty reason.
        parts << QStringLiteral("start failed: %1").arg(agent.lastError().value_or(QString()));
    } else if (config && config->paired()) {
        parts << QStringLiteral("paired as %1 with %2").arg(config->deviceId, agent.api().effectiveApiUrl());
    } else if (agent.zeroTouch().running()) {
        parts << QStringLiteral("not paired: pairing itself with the configured install code at %1")
                     .arg(agent.api().effectiveApiUrl());
    } else {
        parts << QStringLiteral("not paired: run lumivo-remote-agent --pair CODE [--server URL], pair from the "
                                "console, or POST /pair on the LAN API");
    }
    return parts.join(QStringLiteral(" · "));
}

} // namespace lumivo
