#pragma once
// Identifies the site's router without credentials: UPnP first, then its administration page
// (with the one link that page leads on with), then pages only some makers serve.
#include "network/ssdp_discovery.h"

#include <QString>
#include <qcorotask.h>

namespace lumivo {

struct RouterProbeTargets {
    QString gateway;
    SsdpGroup ssdpGroup;
    // The administration page is looked for on the first port, then the second.
    quint16 webPort = 80;
    quint16 altWebPort = 8080;
};

struct RouterIdentification {
    RouterIdentity identity;
    QString evidence; // one line: how the vendor was decided
};

QCoro::Task<RouterIdentification> routerProbe(RouterProbeTargets targets);

} // namespace lumivo
