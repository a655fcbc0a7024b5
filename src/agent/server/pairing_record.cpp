/*
 * Builds the configuration writes for a pairing in a fixed order: the identity first, then the
 * caller's own updates, then the carried settings. Each carried setting comes from the record's
 * first present key, or else from the current configuration.
 */
#include "server/pairing_record.h"

namespace lumivo {

ConfigUpdates pairingUpdates(const PairedIdentity& identity, ConfigUpdates own, const Json& record,
                             const AgentConfig& current)
{
    auto key = [](const char* name) { return QString::fromLatin1(name); };
    auto value = [&record](std::initializer_list<const char*> keys, Json fallback) {
        // The fallback is used only when none of the listed keys is present in the record.
        return firstPresent(record, keys).value_or(std::move(fallback));
    };
    ConfigUpdates updates{
        {key(configkey::deviceId), toJson(identity.deviceId)},
        {key(configkey::token), toJson(identity.token)},
        {key(configkey::installCode), toJson(identity.installCode)},
    };
    for (auto& update : own)
        updates.push_back(std::move(update));
    // The command and relay switches default to "1" whatever the current configuration says.
    // Consent falls back to the current flag, written as "1" or "0".
    const ConfigUpdates carried{
        {key(configkey::pollInterval), value({"pollInterval"}, static_cast<qint64>(current.pollInterval.count()))},
        {key(configkey::commandEnabled), value({"commandEnabled"}, "1")},
        {key(configkey::relayEnabled), value({"relayEnabled"}, "1")},
        {key(configkey::consentRequired), value({"consentRequired"}, current.consentRequired ? "1" : "0")},
        {key(configkey::updateManifestUrl),
         value({"updateManifestUrl", "update_manifest_url"}, toJson(current.updateManifestUrl))},
        {key(configkey::port), value({"port"}, current.port)},
        {key(configkey::bind), value({"bind"}, toJson(current.bindText))},
    };
    updates.insert(updates.end(), carried.begin(), carried.end());
    return updates;
}

} // namespace lumivo
