#pragma once
// Everything the server remembers, in memory for the life of the process: install codes,
// devices with what they reported, command queues and results.
#include "json_util.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mgmt {

// Which road may deliver a command: "any" goes over the relay when the device holds one open,
// else to the next poll.
enum class Road { Any, Poll, Relay };
std::optional<Road> roadFromText(const std::string& text);
const char* roadText(Road road);

struct InstallCode {
    std::string code;
    std::string deviceName; // "" = keep the name the agent sends
    std::string venueName;
    std::optional<bool> consentRequired; // sent only when set
    std::string updateManifestUrl;       // sent only when non-empty
    int pollInterval = 5;
    Json answerOverride; // non-null: the pairing answer, verbatim
};

struct Device {
    std::string id;
    std::string token;
    std::string name;
    std::string venueName;
    std::string installCode;
    std::string pairedAt;
    std::string lastSeenAt;

    int heartbeatCount = 0;
    Json lastHeartbeat;
    Json lastCapabilities;
    int pollCount = 0;
    int helloCount = 0;
    int lastRelayCloseCode = 0; // the close code of the device's last relay connection, 0 before one ends
    Json lastHelloCapabilities;

    Json schedules = Json::array();
    Json heartbeatAnswer = Json::object(); // members added to every heartbeat answer

    std::deque<Json> screenshotLogs;
    std::deque<Json> alerts;
    std::deque<Json> relayMessages; // every frame the agent sent after its hello

    std::deque<std::string> queue; // keys of queued commands, oldest first
};

struct Command {
    enum class State { Queued, Sent, Done };

    Json id;
    std::string deviceId;
    std::string type;
    Json payload = Json::object();
    Road road = Road::Any;
    State state = State::Queued;
    std::string via; // road that delivered it: "poll" or "relay"
    bool ok = false;
    Json result;

    Json envelope() const { return {{"id", id}, {"type", type}, {"payload", payload}}; }
};

// "queued", "sent" or "done".
const char* stateText(Command::State state);

class Store {
public:
    // Lists that grow with every upload keep this many entries per device.
    static constexpr std::size_t kKeptPerDevice = 50;

    void putInstallCode(InstallCode code);
    const InstallCode* installCode(const std::string& code) const;
    const std::map<std::string, InstallCode>& installCodes() const { return m_codes; }

    // Creates the device, or replaces the token of the one with that id.
    Device& putDevice(const std::string& id, const std::string& token);
    Device* device(const std::string& id);
    const std::map<std::string, Device>& devices() const { return m_devices; }
    // The device named by the body's "deviceId" when its "token" matches, else null.
    Device* authenticate(const Json& body);

    // A null id takes the next integer. Null when the id is already in use.
    Command* queueCommand(Device& device, std::string type, Json payload, Road road, Json id = nullptr);
    Command* command(const std::string& key);
    Command* popForPolling(Device& device, bool relayConnected);
    std::vector<Command*> popForRelay(Device& device);
    // Files an answer under the command's id; an id the server never issued is kept as well.
    void recordResult(const Json& id, const std::string& deviceId, bool ok, Json result, const char* via);

    static void keepLast(std::deque<Json>& list, Json entry);

    // What a restarted server needs again (state_file.cpp).
    Json snapshot() const;
    void restore(const Json& state);

private:
    std::map<std::string, InstallCode> m_codes;
    std::map<std::string, Device> m_devices;
    std::map<std::string, Command> m_commands;
    long long m_nextCommandId = 1;
};

} // namespace mgmt
