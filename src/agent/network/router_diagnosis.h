#pragma once
// The router diagnosis: the default gateway and its MAC, the public address, the first hops
// towards the internet, who made or supplied the router, and the verdict on address translation.
#include "base/agent_config.h"
#include "base/json.h"
#include "network/ssdp_discovery.h"

#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

struct RouterInfo {
    std::optional<QString> gateway;  // none when there is no default route
    std::optional<QString> adminUrl; // "http://" + gateway
    std::optional<QString> publicIp;
    QString verdict = QStringLiteral("unknown"); // "ok", "double_nat", "no_internet" or "unknown"
    QString vendor = QStringLiteral("unknown");  // a vendor id or "unknown"
    QString routerTitle;
    QString evidence;
    QString checkedAt; // local time, ISO 8601 without zone
    QString routerMac; // "" when unknown

    // The record's JSON form, members in the order above.
    Json toJson() const;
};

// Where the diagnosis looks. Outside targets come from the configuration.
struct RouterSettings {
    QString tracerouteTarget = QStringLiteral("8.8.8.8");
    QUrl publicIpUrl{QStringLiteral("https://api.ipify.org")};
    SsdpGroup ssdpGroup;
    quint16 webPort = 80;
    quint16 altWebPort = 8080;
};

// The settings of `config`, or the defaults without one; an unreadable SSDP group gives the default.
RouterSettings routerSettings(const AgentConfig* config);

// The arguments of the short traceroute towards `target`.
QStringList tracerouteArguments(const QString& target);

// Runs every step in order; each one degrades to an empty value, so this never fails.
QCoro::Task<RouterInfo> routerDiagnosis(RouterSettings settings);

} // namespace lumivo
