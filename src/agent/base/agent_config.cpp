/*
 * Reads the agent's settings into an AgentConfig, taking each key from the environment, then the
 * JSON file, then a default. Server addresses are normalized: the API URL loses a trailing /api,
 * and the relay becomes a ws or wss address derived from the API URL when unset or unusable.
 * appDir decides which folder holds the file. savePairing rereads and merges before an atomic
 * owner-only rewrite, so a loaded record never changes while the file moves on.
 */
#include "base/agent_config.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "base/outside_json.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <arpa/inet.h>

namespace lumivo {
namespace {

// Empty when no QCoreApplication exists yet, since applicationFilePath needs one. appDir then
// skips the executable's folders.
QString executablePath()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationFilePath() : QString();
}

// Trims and drops every trailing "/".
QString trimSlashes(const QString& text)
{
    // E.g. " x// " gives "x".
    QString result = text.trimmed();
    while (result.endsWith(QLatin1Char('/')))
        result.chop(1);
    return result;
}

// Empty text, a URL invalid in strict mode, or one without a host all give an empty QUrl, which
// callers treat as unusable. A bare name with no scheme and "//" parses as a path and so has no
// host.
QUrl parsedWithHost(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return {};
    return url;
}

// One key: the environment when set (even empty), else the file member's text unless absent or
// null, else the default.
class KeyReader {
public:
    explicit KeyReader(Json file) : m_file(std::move(file)) {}

    // A set-but-empty environment variable counts as present; a file member holding null does not.
    bool present(const char* key) const
    {
        return qEnvironmentVariableIsSet(key) || (m_file.contains(key) && !m_file.at(key).is_null());
    }

    QString text(const char* key, const QString& fallback = {}) const
    {
        // An empty environment variable still wins, so exporting CMS_AGENT_TOKEN as empty leaves
        // the agent unpaired whatever the file holds.
        if (qEnvironmentVariableIsSet(key))
            return qEnvironmentVariable(key);
        return memberText(m_file, key, fallback);
    }

    // On unless the value is exactly "0".
    bool flagOn(const char* key, const char* fallback) const { return text(key, QString::fromLatin1(fallback)) != u"0"; }
    // On only when the value is exactly "1".
    bool flagExactlyOne(const char* key) const { return text(key, QStringLiteral("0")) == u"1"; }

private:
    Json m_file;
};

} // namespace

// Strict literals only: QHostAddress alone also takes short forms such as "127.1".
bool isAddressLiteral(const QString& text)
{
    const QByteArray bytes = text.toLatin1();
    // in6_addr is large enough for either family. The parsed bytes are discarded; only the return
    // value 1 counts. Characters outside Latin-1 become '?' and so fail.
    in6_addr buffer{};
    return ::inet_pton(AF_INET, bytes.constData(), &buffer) == 1 || ::inet_pton(AF_INET6, bytes.constData(), &buffer) == 1;
}

QString defaultApiUrl() { return QStringLiteral(LUMIVO_DEFAULT_API_URL); }
QString defaultManifestUrl() { return QStringLiteral(LUMIVO_DEFAULT_MANIFEST_URL); }

// Unusable text falls back to the built-in default. A path of exactly /api, or /api/ once slashes
// are cut, is reduced to scheme, host and port. Any other path, with its query, is kept as
// trimmed.
QString normalizeApiUrl(const QString& text)
{
    const QString trimmed = trimSlashes(text);
    const QUrl url = parsedWithHost(trimmed);
    if (url.isEmpty())
        return defaultApiUrl();
    if (url.path() == u"/api")
        return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo)
            .toString();
    return trimmed;
}

QString relayWsUrl(const QString& apiUrl, const QString& deviceId)
{
    const QUrl api(normalizeApiUrl(apiUrl));
    QUrl relay;
    // Only plain http maps to ws; https and any other scheme give wss. An API URL without a port
    // yields -1, which sets none.
    relay.setScheme(api.scheme() == u"http" ? QStringLiteral("ws") : QStringLiteral("wss"));
    relay.setHost(api.host());
    relay.setPort(api.port());
    // Without a device id the path is /ws/agent, which is what load uses for the stored relay
    // setting.
    relay.setPath(deviceId.isEmpty() ? QStringLiteral("/ws/agent") : QStringLiteral("/ws/agent/") + deviceId);
    return relay.toString();
}

QString normalizeWsUrl(const QString& text, const QString& apiUrl, const QString& deviceId)
{
    const QString trimmed = trimSlashes(text);
    const QUrl url = parsedWithHost(trimmed);
    if (url.isEmpty())
        return relayWsUrl(apiUrl, deviceId);
    // A non-websocket scheme, or a path of /api or /agent/ws, is replaced by the relay derived
    // from the API URL.
    if (url.scheme() != u"ws" && url.scheme() != u"wss")
        return relayWsUrl(apiUrl, deviceId);
    if (url.path() == u"/api" || url.path() == u"/agent/ws")
        return relayWsUrl(apiUrl, deviceId);
    return trimmed;
}

bool hasConfig(const QString& folder)
{
    return QFileInfo(QDir(folder).filePath(QLatin1String(kConfigFileName))).isFile();
}

QString appDir(const std::optional<QString>& support)
{
    // The first folder holding a configuration file wins, searched in this order: the executable's
    // folder, the folder holding its bundle, the per-user folder, then the working directory. When
    // none has one, the per-user folder is created and used. The working directory serves only if
    // that folder is unnamed or cannot be made.
    const QString exe = executablePath();
    if (!exe.isEmpty()) {
        const QDir exeDir = QFileInfo(exe).absoluteDir();
        if (hasConfig(exeDir.path()))
            return exeDir.path();
        // For an application bundle: the folder that holds the bundle.
        const QString bundleParent = QDir::cleanPath(exeDir.filePath(QStringLiteral("../../..")));
        if (hasConfig(bundleParent))
            return bundleParent;
    }
    if (support && hasConfig(*support))
        return *support;
    const QString cwd = QDir::currentPath();
    if (hasConfig(cwd))
        return cwd;
    if (support && QDir().mkpath(*support))
        return *support;
    return cwd;
}

Json readJson(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    // A parse failure or a top-level array or scalar yields an empty object, so load then relies
    // on environment and defaults alone.
    std::optional<Json> parsed = tryParseOutsideJson(f.readAll().toStdString());
    if (!parsed || !parsed->is_object())
        return Json::object();
    return std::move(*parsed);
}

AgentConfig AgentConfig::load(const QString& folder)
{
    AgentConfig config;
    config.configFile = QDir(folder).filePath(QLatin1String(kConfigFileName));
    config.watchFile = QDir(folder).filePath(QLatin1String(kWatchFileName));
    const KeyReader keys(readJson(config.configFile));

    config.apiUrl = normalizeApiUrl(keys.text(configkey::apiUrl, defaultApiUrl()));
    // An unset or blank relay setting derives the URL from the API URL without a device id.
    const QString relaySetting = keys.text(configkey::relayWsUrl).trimmed();
    config.relayWsUrlSetting =
        relaySetting.isEmpty() ? relayWsUrl(config.apiUrl) : normalizeWsUrl(relaySetting, config.apiUrl);

    config.bindText = keys.text(configkey::bind, QStringLiteral("0.0.0.0")).trimmed();
    // Both checks must pass: the strict literal test rejects short forms such as 127.1 that
    // QHostAddress would take. Failing either one throws, so load returns no record.
    if (!isAddressLiteral(config.bindText) || !config.bindAddress.setAddress(config.bindText))
        throw AgentError(QStringLiteral("%1 is not an IP address: \"%2\"").arg(QLatin1String(configkey::bind), config.bindText));

    config.installCode = keys.text(configkey::installCode);
    config.deviceName = keys.text(configkey::deviceName);
    config.deviceId = keys.text(configkey::deviceId);
    config.token = keys.text(configkey::token);
    // The last-used code and name default to the current ones when not stored.
    config.lastInstallCode = keys.text(configkey::lastInstallCode, config.installCode);
    config.lastDeviceName = keys.text(configkey::lastDeviceName, config.deviceName);
    config.venueName = keys.text(configkey::venueName);

    // Any value other than internal, ignoring case and spaces, becomes external. remoteModeSet
    // still records whether the key was given at all.
    config.remoteMode = keys.text(configkey::remoteMode, QStringLiteral("external")).trimmed().toLower() == u"internal"
                            ? QStringLiteral("internal")
                            : QStringLiteral("external");
    config.remoteModeSet = keys.present(configkey::remoteMode);
    config.language = keys.text(configkey::lang).trimmed().toLower();
    // The built-in address is only an example for the console: a server nobody configured never
    // receives the token.
    const QString internalUrl = keys.text(configkey::internalApiUrl).trimmed();
    config.internalApiUrlSet = !internalUrl.isEmpty();
    config.internalApiUrl = normalizeApiUrl(internalUrl.isEmpty() ? QStringLiteral("http://192.168.0.10:8012") : internalUrl);

    bool ok = false;
    const qint64 poll = keys.text(configkey::pollInterval, QStringLiteral("5")).trimmed().toLongLong(&ok);
    // Unparsable text gives 5 seconds. Numbers are clamped to 2..3600, so 1 becomes 2 and 7200
    // becomes 3600.
    config.pollInterval = std::chrono::seconds(ok ? std::clamp<qint64>(poll, 2, 3600) : 5);

    // Command and relay stay on unless the value is exactly 0, so "false" keeps them on. The TLS,
    // consent and code flags need exactly 1.
    config.commandEnabled = keys.flagOn(configkey::commandEnabled, "1");
    config.relayEnabled = keys.flagOn(configkey::relayEnabled, "1");
    config.insecureTls = keys.flagExactlyOne(configkey::insecureTls);
    config.consentRequired = keys.flagExactlyOne(configkey::consentRequired);
    config.consentSet = keys.present(configkey::consentRequired);
    config.codeRequired = keys.flagExactlyOne(configkey::codeRequired);
    config.updateManifestUrl = keys.text(configkey::updateManifestUrl, defaultManifestUrl()).trimmed();
    config.reachabilityTargets = keys.text(configkey::reachabilityTargets).trimmed();
    // Whitespace-only entries between commas are dropped, and the rest are stored trimmed.
    for (const QString& origin : keys.text(configkey::pairOrigins).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!origin.trimmed().isEmpty())
            config.pairOrigins.append(origin.trimmed());

    const int port = keys.text(configkey::port, QStringLiteral("8765")).trimmed().toInt(&ok);
    // Non-numeric text gives 8765.
    config.port = ok ? port : 8765;

    // A default-constructed record supplies these fallbacks, so their values live only in the
    // member initializers.
    const AgentConfig defaults;
    config.tracerouteTarget = keys.text(configkey::tracerouteTarget, defaults.tracerouteTarget).trimmed();
    config.publicIpUrl = keys.text(configkey::publicIpUrl, defaults.publicIpUrl).trimmed();
    config.ssdpGroup = keys.text(configkey::ssdpGroup, defaults.ssdpGroup).trimmed();
    return config;
}

void AgentConfig::savePairing(const QString& folder, const ConfigUpdates& updates)
{
    // Read again right before writing so keys written since the last load survive.
    const QString file = QDir(folder).filePath(QLatin1String(kConfigFileName));
    Json merged = readJson(file);
    // Saves run one after another in the one agent, so a temporary file here is from a cut save.
    removeInterruptedWrites(file);
    // Each update replaces or adds its key as text; keys not named in updates keep their file
    // values.
    for (const auto& [key, value] : updates)
        merged[key.toStdString()] = jsonText(value).toStdString();
    // Written with two-space indentation and a final newline. Mode 0600 keeps the token readable
    // by the owner only.
    writeFileAtomically(file, QByteArray::fromStdString(merged.dump(2)) + '\n', 0600);
}

int AgentConfig::removeInterruptedSaves(const QString& folder)
{
    const QDir dir(folder);
    // The count is the sum over the configuration and the watch list.
    return removeInterruptedWrites(dir.filePath(QLatin1String(kConfigFileName))) +
           removeInterruptedWrites(dir.filePath(QLatin1String(kWatchFileName)));
}

} // namespace lumivo
