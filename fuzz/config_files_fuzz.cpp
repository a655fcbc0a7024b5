// The files a technician may edit by hand: the configuration file (every key, and what is built
// from them: server and relay URLs, the reachability targets, the SSDP group) and the watch list.
#include "base/agent_config.h"
#include "device/reachability.h"
#include "device/watch_list.h"
#include "fuzz_support.h"
#include "network/ssdp_discovery.h"

#include <QDir>
#include <QFile>
#include <exception>

using namespace lumivo;

namespace {

void writeFile(const QString& path, const uint8_t* data, size_t size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::initApplication();
    static const QString folder = fuzz::home() + QStringLiteral("/config");
    static const bool made = QDir().mkpath(folder);
    (void)made;

    const QString configFile = QDir(folder).filePath(QLatin1String(kConfigFileName));
    writeFile(configFile, data, size);
    try {
        const AgentConfig config = AgentConfig::load(folder);
        (void)config.paired();
        (void)relayWsUrl(config.apiUrl, config.deviceId);
        (void)normalizeWsUrl(config.relayWsUrlSetting, config.apiUrl, config.deviceId);
        (void)normalizeApiUrl(config.internalApiUrl);
        (void)parseReachabilityTargets(config.reachabilityTargets);
        (void)parseSsdpGroup(config.ssdpGroup);
        // A save keeps every key it does not change, and the result loads again.
        AgentConfig::savePairing(folder, {{QString::fromLatin1(configkey::deviceId), Json("DEV-1")}});
        if (AgentConfig::load(folder).deviceId != u"DEV-1")
            std::abort();
    } catch (const std::exception&) {
    }

    const QString watchFile = QDir(folder).filePath(QLatin1String(kWatchFileName));
    writeFile(watchFile, data, size);
    const Json document = readWatchFile(watchFile);
    const Json entries = watchedEntries(document);
    for (const Json& entry : entries) {
        (void)entryName(entry);
        (void)entryPath(entry);
        (void)entryArgs(entry);
        (void)entryAutoStart(entry);
    }
    // A rewrite keeps what it was read with.
    try {
        writeWatchFile(watchFile, document, entries);
    } catch (const std::exception&) {
        return 0;
    }
    if (watchedEntries(readWatchFile(watchFile)) != entries)
        std::abort();
    return 0;
}
