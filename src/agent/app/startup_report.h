#pragma once
// The line the agent prints on stdout once it is up, for whoever started it: what runs, where its
// LAN API listens, where its configuration is and what to do next.
#include <QString>

namespace lumivo {

class RemoteAgent;

QString startupLine(RemoteAgent& agent, const QString& version);

} // namespace lumivo
