#include "app/agent_status.h"

namespace lumivo {

QString statusText(AgentStatus status)
{
    switch (status) {
    case AgentStatus::Starting:
        return QStringLiteral("starting");
    case AgentStatus::Pairing:
        return QStringLiteral("pairing");
    case AgentStatus::Online:
        return QStringLiteral("online");
    case AgentStatus::Error:
        return QStringLiteral("error");
    }
    return QStringLiteral("starting");
}

} // namespace lumivo
