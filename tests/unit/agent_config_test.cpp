/*
 * Exercises AgentConfig::load, the URL normalizers and AgentConfig::savePairing inside a temporary
 * home that TempHome sets up, with ScopedEnv setting or clearing one environment variable for a
 * scope. Each test writes a JSON config file (or none), loads it through configFolder(), and
 * checks the parsed fields. Environment values are laid over the file on every load, so they still
 * win after savePairing rewrites the file. Writes are checked for text-only values, kept unknown
 * members, owner-only permissions, no leftover temporary file, and an AgentError naming the file
 * when the folder refuses writes.
 */
#include "base/agent_config.h"
#include "base/errors.h"
#include "platform/platform.h"
#include "test_support.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumivo;
using lumivo::test::ScopedEnv;
using lumivo::test::TempHome;

namespace {

// Permission bits of the file at path, compared against octal literals such as 0600u in the tests
// below.
mode_t fileMode(const QString& path)
{
    // Zero-initialized so every field has a defined value before stat fills it.
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // 07777 keeps setuid, setgid, sticky and the nine rwx bits and drops the file-type bits above
    // them, so a regular owner-only file reads as 0600 rather than 0100600.
    return st.st_mode & 07777;
}

} // namespace

// With a fresh TempHome and no config file written, load falls back to built-in defaults: a secure
// websocket relay ending in /ws/agent, a 5 s poll, port 8765 on all interfaces, and the
// remoteModeSet and consentSet flags false because nothing chose those values.
TEST(AgentConfig, DefaultsWithoutFileOrEnvironment)
{
    TempHome home;
    // TempHome is constructed first, so configFolder() resolves inside the temporary home, as the
    // configFile check at the end confirms.
    const AgentConfig c = AgentConfig::load(configFolder());
    EXPECT_EQ(c.apiUrl, QStringLiteral(LUMIVO_DEFAULT_API_URL));
    EXPECT_TRUE(c.relayWsUrlSetting.startsWith(u"wss://"));
    EXPECT_TRUE(c.relayWsUrlSetting.endsWith(u"/ws/agent"));
    EXPECT_EQ(c.pollInterval, std::chrono::seconds(5));
    EXPECT_EQ(c.port, 8765);
    EXPECT_EQ(c.bindText, u"0.0.0.0");
    EXPECT_EQ(c.remoteMode, u"external");
    EXPECT_FALSE(c.remoteModeSet);
    EXPECT_FALSE(c.consentRequired);
    EXPECT_FALSE(c.consentSet);
    EXPECT_TRUE(c.commandEnabled);
    EXPECT_TRUE(c.relayEnabled);
    EXPECT_FALSE(c.insecureTls);
    // A default config is unpaired; the remote-mode test below shows pairing needs both a device
    // id and a token.
    EXPECT_FALSE(c.paired());
    EXPECT_EQ(c.internalApiUrl, u"http://192.168.0.10:8012");
    // Compared against defaultManifestUrl() rather than a literal, so only the manifest's file
    // name is pinned by the next check.
    EXPECT_EQ(c.updateManifestUrl, defaultManifestUrl());
    EXPECT_TRUE(c.updateManifestUrl.endsWith(u"/lumivo_remote_agent_update.json"));
    EXPECT_EQ(c.configFile, home.configFile());
    // The watch file sits in the same folder as the config file.
    EXPECT_EQ(c.watchFile, home.configDir() + "/cms_agent_watch.json");
}

// Each case writes one config file and checks five parsed values. Poll intervals are clamped to
// 2..3600 s ("1" gives 2, "99999" gives 3600) and unparsable text gives 5. Numbers may be JSON
// numbers or strings with surrounding spaces, and an unparsable port keeps 8765. Flags change only
// for "1"/"0" or the numbers 1/0; "false", "true", "yes" and JSON true all leave the default.
TEST(AgentConfig, PollIntervalPortAndFlagsParsing)
{
    // Expected values for one file; keys absent from fileJson keep their defaults (poll 5 s, port
    // 8765, commands on, insecure TLS and consent off).
    struct Case {
        const char* fileJson;
        std::chrono::seconds poll;
        int port;
        bool commandEnabled;
        bool insecure;
        bool consent;
    };
    const Case cases[] = {
        {R"({"CMS_AGENT_POLL_INTERVAL":"1"})", std::chrono::seconds(2), 8765, true, false, false},
        {R"({"CMS_AGENT_POLL_INTERVAL":"99999"})", std::chrono::seconds(3600), 8765, true, false, false},
        {R"({"CMS_AGENT_POLL_INTERVAL":"soon"})", std::chrono::seconds(5), 8765, true, false, false},
        {R"({"CMS_AGENT_POLL_INTERVAL":30, "CMS_AGENT_PORT":9000})", std::chrono::seconds(30), 9000, true, false, false},
        {R"({"CMS_AGENT_POLL_INTERVAL":" 12 ", "CMS_AGENT_PORT":"x"})", std::chrono::seconds(12), 8765, true, false, false},
        {R"({"CMS_AGENT_COMMAND_ENABLED":"false"})", std::chrono::seconds(5), 8765, true, false, false},
        {R"({"CMS_AGENT_COMMAND_ENABLED":"0"})", std::chrono::seconds(5), 8765, false, false, false},
        {R"({"CMS_AGENT_COMMAND_ENABLED":0, "CMS_AGENT_INSECURE_TLS":1})", std::chrono::seconds(5), 8765, false, true, false},
        {R"({"CMS_AGENT_INSECURE_TLS":"true", "CMS_AGENT_CONSENT_REQUIRED":"yes"})", std::chrono::seconds(5), 8765, true, false, false},
        {R"({"CMS_AGENT_CONSENT_REQUIRED":true})", std::chrono::seconds(5), 8765, true, false, false},
        {R"({"CMS_AGENT_CONSENT_REQUIRED":"1"})", std::chrono::seconds(5), 8765, true, false, true},
    };
    // A new TempHome per case, so no file from the previous case is seen by the next load.
    for (const Case& c : cases) {
        TempHome home;
        home.writeConfig(c.fileJson);
        const AgentConfig config = AgentConfig::load(configFolder());
        // Prints the case's JSON with any failing expectation below, naming which case failed.
        SCOPED_TRACE(c.fileJson);
        EXPECT_EQ(config.pollInterval, c.poll);
        EXPECT_EQ(config.port, c.port);
        EXPECT_EQ(config.commandEnabled, c.commandEnabled);
        EXPECT_EQ(config.insecureTls, c.insecure);
        EXPECT_EQ(config.consentRequired, c.consent);
    }
}

TEST(AgentConfig, NormalizeApiUrl)
{
    const QString fallback = defaultApiUrl();
    const std::pair<const char*, QString> cases[] = {
        {"https://cms.example.org/api", QStringLiteral("https://cms.example.org")},
        {"https://cms.example.org/api///", QStringLiteral("https://cms.example.org")},
        {"http://10.0.0.5:8012/api?x=1", QStringLiteral("http://10.0.0.5:8012")},
        {"  http://10.0.0.5:8012/v2/  ", QStringLiteral("http://10.0.0.5:8012/v2")},
        {"http://10.0.0.5:8012", QStringLiteral("http://10.0.0.5:8012")},
        {"", fallback},
        {"   ", fallback},
        {"not a url", fallback},
        {"/api", fallback},
        {"http://", fallback},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizeApiUrl(QString::fromUtf8(input)), expected) << input;
}

// relayWsUrl maps http to ws and https to wss on the API URL's host and port, drops its path and
// appends /ws/agent, plus /deviceId when one is given; unparsable input gives the relay of the
// default API URL.
TEST(AgentConfig, RelayUrls)
{
    EXPECT_EQ(relayWsUrl(QStringLiteral("http://10.0.0.5:8012"), QStringLiteral("D1")), u"ws://10.0.0.5:8012/ws/agent/D1");
    EXPECT_EQ(relayWsUrl(QStringLiteral("https://cms.example.org/base/path")), u"wss://cms.example.org/ws/agent");
    EXPECT_EQ(relayWsUrl(QStringLiteral("garbage")), relayWsUrl(defaultApiUrl()));

    const QString api = QStringLiteral("http://10.0.0.5:8012");
    // A ws or wss URL is kept with trailing slashes removed, as with /socket or a bare host and
    // port; an empty value, a non-websocket scheme, and the /agent/ws and /api paths here are all
    // replaced by the relay derived from api.
    const std::pair<const char*, QString> cases[] = {
        {"ws://relay.example.org/agent/ws", QStringLiteral("ws://10.0.0.5:8012/ws/agent")},
        {"wss://relay.example.org/api/", QStringLiteral("ws://10.0.0.5:8012/ws/agent")},
        {"https://relay.example.org/socket", QStringLiteral("ws://10.0.0.5:8012/ws/agent")},
        {"", QStringLiteral("ws://10.0.0.5:8012/ws/agent")},
        {"wss://relay.example.org/socket//", QStringLiteral("wss://relay.example.org/socket")},
        {"ws://relay.example.org:81", QStringLiteral("ws://relay.example.org:81")},
    };
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(normalizeWsUrl(QString::fromUtf8(input), api), expected) << input;
}

// CMS_AGENT_CONSENT_REQUIRED=1 in the environment beats the file's "0" before the write, and still
// does after savePairing writes "0" into the file, while the file's other key survives the write.
TEST(AgentConfig, EnvironmentShadowsFileAlsoAfterAWrite)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_CONSENT_REQUIRED":"0","CMS_AGENT_VENUE_NAME":"Hall A"})");
    ScopedEnv env("CMS_AGENT_CONSENT_REQUIRED", QByteArray("1"));
    EXPECT_TRUE(AgentConfig::load(configFolder()).consentRequired);
    // savePairing merges into the existing file instead of replacing it, which is why the venue
    // name is still read afterwards.
    AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_CONSENT_REQUIRED"), "0"}});
    const AgentConfig reloaded = AgentConfig::load(configFolder());
    EXPECT_TRUE(reloaded.consentRequired);
    EXPECT_TRUE(reloaded.consentSet);
    EXPECT_EQ(reloaded.venueName, u"Hall A");
}

// A variable that exists but is empty still overrides the file: an empty API URL falls to the
// default rather than the file's value, and an empty bind address is rejected with an AgentError
// whose text names the variable.
TEST(AgentConfig, EmptyEnvironmentValueCountsAsSet)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_API_URL":"http://10.1.1.1:9000"})");
    {
        // Inner scope, so the API URL variable is removed again before the bind address is
        // checked.
        ScopedEnv env("CMS_AGENT_API_URL", QByteArray(""));
        EXPECT_EQ(AgentConfig::load(configFolder()).apiUrl, defaultApiUrl());
    }
    ScopedEnv bind("CMS_AGENT_BIND", QByteArray(""));
    // load must throw here; FAIL() ends the test if it returns normally.
    try {
        AgentConfig::load(configFolder());
        FAIL() << "an empty bind address must fail";
    } catch (const AgentError& error) {
        EXPECT_TRUE(error.text().contains(u"CMS_AGENT_BIND")) << error.text().toStdString();
    }
}

// The bind address must be an IPv4 or IPv6 literal after trimming spaces; host names, a three-part
// IPv4 address and an address with a port all throw AgentError.
TEST(AgentConfig, BindAddressMustBeALiteral)
{
    TempHome home;
    for (const char* good : {"127.0.0.1", "::", " 0.0.0.0 ", "::1"}) {
        ScopedEnv env("CMS_AGENT_BIND", QByteArray(good));
        EXPECT_NO_THROW(AgentConfig::load(configFolder())) << good;
    }
    for (const char* bad : {"localhost", "0.0.0", "example.org", "1.2.3.4:80"}) {
        ScopedEnv env("CMS_AGENT_BIND", QByteArray(bad));
        EXPECT_THROW(AgentConfig::load(configFolder()), AgentError) << bad;
    }
}

// Remote mode and language are trimmed and lowercased, and remoteModeSet records that the file
// gave a mode. A JSON null mode counts as unset and gives the external default, and a device id
// without a token is not paired.
TEST(AgentConfig, RemoteModeAndLastValues)
{
    TempHome home;
    home.writeConfig(R"({"CMS_AGENT_REMOTE_MODE":" Internal ","CMS_AGENT_INSTALL_CODE":"AB12","CMS_AGENT_DEVICE_NAME":"Kiosk",
                        "CMS_AGENT_LANG":" EN ","CMS_AGENT_DEVICE_ID":"D1","CMS_AGENT_TOKEN":"T"})");
    const AgentConfig c = AgentConfig::load(configFolder());
    EXPECT_EQ(c.remoteMode, u"internal");
    EXPECT_TRUE(c.remoteModeSet);
    EXPECT_EQ(c.lastInstallCode, u"AB12");
    EXPECT_EQ(c.lastDeviceName, u"Kiosk");
    EXPECT_EQ(c.language, u"en");
    EXPECT_TRUE(c.paired());

    // Rewrites the file in the same home; the differing results show load reads it again rather
    // than reusing the first load's values.
    home.writeConfig(R"({"CMS_AGENT_REMOTE_MODE":null,"CMS_AGENT_DEVICE_ID":"D1"})");
    const AgentConfig other = AgentConfig::load(configFolder());
    EXPECT_EQ(other.remoteMode, u"external");
    EXPECT_FALSE(other.remoteModeSet);
    EXPECT_FALSE(other.paired());
}

// savePairing stores each new value as text (9000 becomes "9000", true becomes "true"), appends
// new keys after the existing ones, keeps unknown members such as a nested object unchanged, and
// indents by two spaces; load then parses the text port back to 9000.
TEST(AgentConfig, SavePairingMergesAsTextAndKeepsUnknownMembers)
{
    TempHome home;
    home.writeConfig(R"({"CUSTOM":{"nested":[1,2]},"CMS_AGENT_VENUE_NAME":"Hall"})");
    AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_PORT"), 9000}, {QStringLiteral("CMS_AGENT_RELAY_ENABLED"), true}});
    const Json file = Json::parse(home.readConfig().toStdString());
    // Alphabetically CMS_AGENT_VENUE_NAME would precede CUSTOM, so this expected order shows the
    // file's own key order is kept.
    EXPECT_EQ(file.dump(), R"({"CUSTOM":{"nested":[1,2]},"CMS_AGENT_VENUE_NAME":"Hall","CMS_AGENT_PORT":"9000","CMS_AGENT_RELAY_ENABLED":"true"})");
    EXPECT_TRUE(home.readConfig().contains("\n  \"CUSTOM\""));  // two-space indentation
    EXPECT_EQ(AgentConfig::load(configFolder()).port, 9000);
}

// A file that fails to parse, parses to an array or string, or is empty loads as an empty object,
// so defaults apply, and savePairing replaces it with an object holding only the new key. readJson
// also gives an empty object for a missing path and for a folder.
TEST(AgentConfig, BrokenFilesAreTreatedAsEmpty)
{
    for (const QByteArray& content : {QByteArray("{not json"), QByteArray("[1,2,3]"), QByteArray("\"text\""), QByteArray("")}) {
        TempHome home;
        home.writeConfig(content);
        EXPECT_EQ(AgentConfig::load(configFolder()).port, 8765) << content.constData();
        AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_DEVICE_ID"), "D9"}});
        // trimmed() drops any trailing newline, so only the indented object text is compared.
        EXPECT_EQ(home.readConfig().trimmed(), QByteArray("{\n  \"CMS_AGENT_DEVICE_ID\": \"D9\"\n}"));
    }
    EXPECT_EQ(readJson(QStringLiteral("/nonexistent/lumivo_agent_config.json")), Json::object());
    EXPECT_EQ(readJson(QStringLiteral("/proc/self")), Json::object()); // a folder, not a file
}

// savePairing leaves the file at 0600 both when it creates it and when it rewrites one that was
// made world-readable, and the folder then holds only the config file.
TEST(AgentConfig, FileIsOwnerOnlyAfterCreateAndRewrite)
{
    TempHome home;
    AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_TOKEN"), "secret"}});
    EXPECT_EQ(fileMode(home.configFile()), 0600u);
    // Adds world read, so the next save has to narrow the mode again rather than keep whatever it
    // finds.
    QFile::setPermissions(home.configFile(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_TOKEN"), "other"}});
    EXPECT_EQ(fileMode(home.configFile()), 0600u);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(home.configDir()).entryList(QDir::Files).size(), 1);
}

// When the target folder refuses new files, savePairing throws AgentError whose text has the
// config file's name followed by a colon and a reason.
TEST(AgentConfig, UnwritableFolderFailsWithTheOsError)
{
    TempHome home;
    // /proc refuses new files even to root, so this holds on every machine.
    ScopedEnv unwritableHome("HOME", QByteArray("/proc/self"));
    // HOME and the working directory both point at /proc/self, so configFolder() lands there
    // whether it builds on HOME or on the current directory.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(QStringLiteral("/proc/self"));
    try {
        AgentConfig::savePairing(configFolder(), {{QStringLiteral("CMS_AGENT_VENUE_NAME"), "Other"}});
        ADD_FAILURE() << "writing into /proc must fail";
    } catch (const AgentError& error) {
        EXPECT_TRUE(error.text().contains(u"lumivo_agent_config.json: ")) << error.text().toStdString();
    }
    // The working directory is process-wide and no scope restores it, so it is put back by hand
    // for the tests that follow.
    QDir::setCurrent(cwd);
}
