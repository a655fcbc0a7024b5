/*
 * Keeps install codes, devices and commands in three maps keyed by code text, device id and
 * command key. A device's queue holds only keys into the command map, so a command is created once
 * by queueCommand and then moved between states in place. Popping a command takes its key off the
 * queue and marks it Sent, and recordResult marks it Done. The command's Road decides whether
 * popForPolling or popForRelay may take it.
 */
#include "store.h"

#include <algorithm>

namespace mgmt {

// Matching is exact and lowercase; any other text, including "ANY" or an empty string, gives
// nullopt so the caller can reject it.
std::optional<Road> roadFromText(const std::string& text)
{
    if (text == "any")
        return Road::Any;
    if (text == "poll")
        return Road::Poll;
    if (text == "relay")
        return Road::Relay;
    return std::nullopt;
}

// Any breaks out instead of returning, so the final return also answers for any value outside the
// three enumerators.
const char* roadText(Road road)
{
    switch (road) {
    case Road::Poll:
        return "poll";
    case Road::Relay:
        return "relay";
    case Road::Any:
        break;
    }
    return "any";
}

// Same shape as roadText: Queued falls through to the final return, which also covers out-of-range
// values.
const char* stateText(Command::State state)
{
    switch (state) {
    case Command::State::Sent:
        return "sent";
    case Command::State::Done:
        return "done";
    case Command::State::Queued:
        break;
    }
    return "queued";
}

// The key is copied before `code` is moved into the map; a second code with the same text replaces
// the first one whole.
void Store::putInstallCode(InstallCode code)
{
    const std::string key = code.code;
    m_codes[key] = std::move(code);
}

const InstallCode* Store::installCode(const std::string& code) const
{
    const auto it = m_codes.find(code);
    return it == m_codes.end() ? nullptr : &it->second;
}

// operator[] default-constructs a Device on first sight, and its empty id marks it as new. So
// pairedAt is set once and kept when the same id pairs again, while the token is always replaced
// and the queue and counters survive.
Device& Store::putDevice(const std::string& id, const std::string& token)
{
    Device& device = m_devices[id];
    if (device.id.empty()) {
        device.id = id;
        device.pairedAt = nowText();
    }
    device.token = token;
    return device;
}

Device* Store::device(const std::string& id)
{
    const auto it = m_devices.find(id);
    return it == m_devices.end() ? nullptr : &it->second;
}

// A stored empty token never authenticates, so a body with no "token" cannot match it. lastSeenAt
// moves only on success.
Device* Store::authenticate(const Json& body)
{
    Device* found = device(memberString(body, "deviceId"));
    if (!found || found->token.empty() || memberString(body, "token") != found->token)
        return nullptr;
    found->lastSeenAt = nowText();
    return found;
}

Command* Store::queueCommand(Device& device, std::string type, Json payload, Road road, Json id)
{
    if (id.is_null()) {
        // Auto ids skip numbers already taken as keys. With caller ids "1" and "2" present and the
        // counter at 1, the loop stops at 3, the command gets id 3 and the counter becomes 4.
        while (m_commands.contains(std::to_string(m_nextCommandId)))
            ++m_nextCommandId;
        id = m_nextCommandId++;
    }
    const std::string key = idKey(id);
    // Only a caller-chosen id can collide here; nothing is queued and the device queue is
    // untouched.
    if (m_commands.contains(key))
        return nullptr;
    Command& command = m_commands[key];
    command.id = std::move(id);
    command.deviceId = device.id;
    command.type = std::move(type);
    command.payload = std::move(payload);
    command.road = road;
    device.queue.push_back(key);
    return &command;
}

Command* Store::command(const std::string& key)
{
    const auto it = m_commands.find(key);
    return it == m_commands.end() ? nullptr : &it->second;
}

Command* Store::popForPolling(Device& device, bool relayConnected)
{
    for (auto it = device.queue.begin(); it != device.queue.end(); ++it) {
        // at() rather than operator[], so a queue key with no command throws instead of inventing
        // an empty command.
        Command& candidate = m_commands.at(*it);
        // Relay commands, and Any commands while a relay is open, are skipped and stay queued, so
        // a later Poll command can overtake them.
        const bool pollable = candidate.road == Road::Poll || (candidate.road == Road::Any && !relayConnected);
        if (!pollable)
            continue;
        // The loop returns right after the erase, so the invalidated iterator is never advanced.
        device.queue.erase(it);
        candidate.state = Command::State::Sent;
        candidate.via = "poll";
        return &candidate;
    }
    return nullptr;
}

// Takes every Relay and Any command in queue order and leaves only Poll commands behind.
std::vector<Command*> Store::popForRelay(Device& device)
{
    std::vector<Command*> taken;
    std::erase_if(device.queue, [&](const std::string& key) {
        Command& candidate = m_commands.at(key);
        if (candidate.road == Road::Poll)
            return false;
        candidate.state = Command::State::Sent;
        candidate.via = "relay";
        taken.push_back(&candidate);
        return true;
    });
    return taken;
}

void Store::recordResult(const Json& id, const std::string& deviceId, bool ok, Json result, const char* via)
{
    // operator[] creates an entry for an id the store never issued. Its empty deviceId marks it as
    // new, so id, owner and via are filled in only then. A known command keeps the via it was
    // given when it was popped.
    Command& command = m_commands[idKey(id)];
    if (command.deviceId.empty()) {
        command.id = id;
        command.deviceId = deviceId;
        command.via = via;
    }
    // An answer for a command still queued means it arrived by another road; take it off.
    if (Device* owner = device(command.deviceId))
        std::erase(owner->queue, idKey(id));
    command.state = Command::State::Done;
    command.ok = ok;
    command.result = std::move(result);
}

void Store::keepLast(std::deque<Json>& list, Json entry)
{
    list.push_back(std::move(entry));
    // With the limit of 50, pushing the 51st entry drops the oldest.
    while (list.size() > kKeptPerDevice)
        list.pop_front();
}

} // namespace mgmt
