#include "server/health_report.h"

#include "device/watchdog.h"

#include "base/clock.h"
#include "base/host_backend_info.h"
#include "network/link_status.h"
#include "network/network_identity.h"
#include "network/router_info_cache.h"
#include "platform/platform.h"
#include "base/agent_version.h"
#include "server/api_client.h"
#include "server/health_router.h"

#include <QSysInfo>

namespace lumivo {

QString isoUtcNow()
{
    return isoTimestamp(AgentClock::instance().nowUtcMicros(), Qt::UTC) + QLatin1Char('Z');
}

QCoro::Task<Json> HealthReport::healthPayload()
{
    co_await m_link.refreshLinkStatus();

    NetworkIdentity& identity = NetworkIdentity::instance();
    const AgentConfig* config = m_agent.config();
    const bool consentRequired = config ? config->consentRequired : true;
    const QList<NetInterface> interfaces = listInterfaces();
    const std::optional<QString> ip = localIp(interfaces);
    const std::optional<QString> mac = co_await macAddress(interfaces);
    const std::optional<PhysicalLan> lan = physicalLan(interfaces);
    const QString version = agentVersion();

    Json report = Json::object();
    report["ok"] = true;
    report["host"] = toJson(QSysInfo::machineHostName());
    report["system"] = toJson(platform().osName());
    report["agentVersion"] = toJson(version);
    report["agent_version"] = toJson(version);
    report["deviceId"] = toJson(config ? config->deviceId : QString());
    report["installCode"] = toJson(config ? config->installCode : QString());
    report["venueName"] = toJson(config ? config->venueName : QString());
    report["consentRequired"] = consentRequired;
    report["mode"] = consentRequired ? "general" : "venue";
    report["internetOnline"] = m_api.internetOnline();
    report["remoteModeConfigured"] = toJson(config ? config->remoteMode : QStringLiteral("external"));
    report["remoteMode"] = toJson(m_api.effectiveRemoteMode());
    report["internalServerUrl"] = toJson(config ? config->internalApiUrl : QString());
    report["activeServerUrl"] = toJson(m_api.effectiveApiUrl());
    report["localIp"] = toJson(ip);
    report["mac"] = toJson(mac);
    report["macAddress"] = toJson(mac);
    report["link_type"] = toJson(m_link.linkType());
    report["link_evidence"] = toJson(identity.linkEvidence());
    report["wol_armed"] = toJson(m_link.wolArmed());
    report["fast_startup"] = toJson(m_link.fastStartup());
    report["net_adapter"] = toJson(identity.netAdapterName());
    report["chassis"] = toJson(co_await identity.chassisType());
    report["local_ip"] = lan ? toJson(lan->ip) : toJson(ip);
    // Never waits: a missing or old record starts a diagnosis in the background.
    report["router"] = healthRouterMember(RouterInfoCache::instance().routerInfoForHealth(routerSettings(config)));
    report["agent_uptime_sec"] = m_startedAt.secsTo(AgentClock::instance().nowUtc());
    report["now"] = toJson(isoUtcNow());
    report["features"] = {{"screenshot", true}, {"input", true}, {"websocket", true}, {"autoUpdate", true}};
    report["update"] = {{"manifestUrl", toJson(config ? config->updateManifestUrl : QString())}, {"updating", m_updating && m_updating()}};
    report["watchdog"] = {{"watched", m_watchdog.watchStatuses()}};
    // Which display system the host serves and why, so a blind kiosk explains itself.
    const HostBackendInfo backend = hostBackendInfo();
    report["hostBackend"] = {{"name", toJson(backend.name)}, {"reason", toJson(backend.reason)}};
    co_return report;
}

} // namespace lumivo
