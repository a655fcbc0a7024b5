#pragma once
// The agent's view of how the machine is connected, refreshed every 120 s and before every
// health report.
#include "base/agent_context.h"

#include <QString>
#include <qcorotask.h>

namespace lumivo {

class LinkStatus {
public:
    explicit LinkStatus(AgentContext& agent) : m_agent(agent) {}

    const QString& linkType() const { return m_linkType; }
    const QString& wolArmed() const { return m_wolArmed; }
    const QString& fastStartup() const { return m_fastStartup; }

    // Reads the (cached) facts, logs a change of link type and notifies when anything changed.
    QCoro::Task<> refreshLinkStatus();

private:
    AgentContext& m_agent;
    QString m_linkType = QStringLiteral("unknown");
    QString m_wolArmed = QStringLiteral("unknown");
    QString m_fastStartup = QStringLiteral("unknown");
};

} // namespace lumivo
