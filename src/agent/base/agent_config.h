#pragma once
// The agent's settings: one flat JSON file of CMS_AGENT_* keys, each overridable by an
// environment variable of the same name. A record is immutable; every change is saved, then
// loaded again into a fresh record.
#include "base/json.h"

#include <QHostAddress>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

namespace lumivo {

namespace configkey {
inline constexpr char apiUrl[] = "CMS_AGENT_API_URL";
inline constexpr char relayWsUrl[] = "CMS_AGENT_RELAY_WS_URL";
inline constexpr char bind[] = "CMS_AGENT_BIND";
inline constexpr char installCode[] = "CMS_AGENT_INSTALL_CODE";
inline constexpr char deviceName[] = "CMS_AGENT_DEVICE_NAME";
inline constexpr char deviceId[] = "CMS_AGENT_DEVICE_ID";
inline constexpr char token[] = "CMS_AGENT_TOKEN";
inline constexpr char lastInstallCode[] = "CMS_AGENT_LAST_INSTALL_CODE";
inline constexpr char lastDeviceName[] = "CMS_AGENT_LAST_DEVICE_NAME";
inline constexpr char venueName[] = "CMS_AGENT_VENUE_NAME";
inline constexpr char remoteMode[] = "CMS_AGENT_REMOTE_MODE";
inline constexpr char lang[] = "CMS_AGENT_LANG";
inline constexpr char internalApiUrl[] = "CMS_AGENT_INTERNAL_API_URL";
inline constexpr char pollInterval[] = "CMS_AGENT_POLL_INTERVAL";
inline constexpr char commandEnabled[] = "CMS_AGENT_COMMAND_ENABLED";
inline constexpr char relayEnabled[] = "CMS_AGENT_RELAY_ENABLED";
inline constexpr char insecureTls[] = "CMS_AGENT_INSECURE_TLS";
inline constexpr char consentRequired[] = "CMS_AGENT_CONSENT_REQUIRED";
inline constexpr char codeRequired[] = "CMS_AGENT_CODE_REQUIRED";
inline constexpr char updateManifestUrl[] = "CMS_AGENT_UPDATE_MANIFEST_URL";
inline constexpr char port[] = "CMS_AGENT_PORT";
inline constexpr char reachabilityTargets[] = "CMS_AGENT_REACHABILITY_TARGETS";
// Web origins allowed to pair an unpaired agent over the LAN API, comma-separated.
inline constexpr char pairOrigins[] = "CMS_AGENT_PAIR_ORIGINS";
// Outside targets of the router diagnosis.
inline constexpr char tracerouteTarget[] = "CMS_AGENT_TRACEROUTE_TARGET";
inline constexpr char publicIpUrl[] = "CMS_AGENT_PUBLIC_IP_URL";
inline constexpr char ssdpGroup[] = "CMS_AGENT_SSDP_GROUP";
} // namespace configkey

inline constexpr char kConfigFileName[] = "lumivo_agent_config.json";
inline constexpr char kWatchFileName[] = "cms_agent_watch.json";

QString defaultApiUrl();
QString defaultManifestUrl();

// Keys and values for savePairing, written in the given order.
using ConfigUpdates = std::vector<std::pair<QString, Json>>;

struct AgentConfig {
    QString apiUrl;
    QString relayWsUrlSetting;
    QString deviceId;
    QString token;
    QString installCode;
    QString deviceName;
    QString lastInstallCode;
    QString lastDeviceName;
    QString venueName;
    QString remoteMode; // "internal" or "external"
    bool remoteModeSet = false;
    QString language;
    QString internalApiUrl; // the built-in placeholder unless configured
    bool internalApiUrlSet = false; // configured: only then is the internal server ever called
    std::chrono::seconds pollInterval{5};
    bool commandEnabled = true;
    bool relayEnabled = true;
    bool insecureTls = false;
    bool consentRequired = false;
    bool consentSet = false;
    bool codeRequired = false;
    QString updateManifestUrl;
    // host:port list, comma-separated: the internet counts as reachable when one of them connects.
    QString reachabilityTargets;
    QStringList pairOrigins;
    QHostAddress bindAddress;
    QString bindText; // the address as configured, for re-saving it
    int port = 8765;
    QString tracerouteTarget = QStringLiteral("8.8.8.8");
    QString publicIpUrl = QStringLiteral("https://api.ipify.org");
    QString ssdpGroup = QStringLiteral("239.255.255.250:1900");
    QString watchFile;
    QString configFile;

    bool paired() const { return !deviceId.isEmpty() && !token.isEmpty(); }

    // Environment, then file, then defaults. Throws AgentError when the bind address is not an
    // address literal.
    static AgentConfig load(const QString& folder);
    // Merges `updates` into the file (each value written as its text) and replaces the file
    // atomically, owner-only. Throws AgentError with the OS error text when it cannot be written.
    static void savePairing(const QString& folder, const ConfigUpdates& updates);
    // Removes what saves of the configuration and of the watch list cut short by a kill left in
    // `folder` (temporary copies that hold the token). For the agent's start, before any save can
    // run. Returns how many files were removed.
    static int removeInterruptedSaves(const QString& folder);
};

// An absent, unreadable, invalid or non-object file gives an empty object.
Json readJson(const QString& file);
// The folder holding the configuration (and the watch list), given the per-user application
// folder the platform names (none when it names none).
QString appDir(const std::optional<QString>& support);
bool hasConfig(const QString& folder);

QString normalizeApiUrl(const QString& text);
// A strict IPv4 or IPv6 address literal (not the short forms such as "127.1").
bool isAddressLiteral(const QString& text);
QString relayWsUrl(const QString& apiUrl, const QString& deviceId = {});
QString normalizeWsUrl(const QString& text, const QString& apiUrl, const QString& deviceId = {});

} // namespace lumivo
