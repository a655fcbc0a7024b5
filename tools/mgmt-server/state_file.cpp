#include "state_file.h"

#include <QFile>
#include <QSaveFile>

#include <cstdio>

namespace mgmt {
namespace {

Json codeToJson(const InstallCode& code)
{
    Json json = {{"code", code.code},
                 {"deviceName", code.deviceName},
                 {"venueName", code.venueName},
                 {"updateManifestUrl", code.updateManifestUrl},
                 {"pollInterval", code.pollInterval},
                 {"answerOverride", code.answerOverride}};
    json["consentRequired"] = code.consentRequired ? Json(*code.consentRequired) : Json();
    return json;
}

InstallCode codeFromJson(const Json& json)
{
    InstallCode code;
    code.code = memberString(json, "code");
    code.deviceName = memberString(json, "deviceName");
    code.venueName = memberString(json, "venueName");
    code.updateManifestUrl = memberString(json, "updateManifestUrl");
    code.pollInterval = json.value("pollInterval", 5);
    code.answerOverride = json.value("answerOverride", Json());
    if (const Json consent = json.value("consentRequired", Json()); consent.is_boolean())
        code.consentRequired = consent.get<bool>();
    return code;
}

Json deviceToJson(const Device& device)
{
    return {{"id", device.id},
            {"token", device.token},
            {"name", device.name},
            {"venueName", device.venueName},
            {"installCode", device.installCode},
            {"pairedAt", device.pairedAt},
            {"schedules", device.schedules},
            {"heartbeatAnswer", device.heartbeatAnswer},
            {"queue", device.queue}};
}

void deviceFromJson(Store& store, const Json& json)
{
    Device& device = store.putDevice(memberString(json, "id"), memberString(json, "token"));
    device.name = memberString(json, "name");
    device.venueName = memberString(json, "venueName");
    device.installCode = memberString(json, "installCode");
    device.pairedAt = memberString(json, "pairedAt");
    device.schedules = json.value("schedules", Json::array());
    device.heartbeatAnswer = json.value("heartbeatAnswer", Json::object());
    for (const Json& key : json.value("queue", Json::array()))
        if (key.is_string())
            device.queue.push_back(key.get<std::string>());
}

Command::State stateFromText(const std::string& text)
{
    return text == "sent" ? Command::State::Sent : text == "done" ? Command::State::Done : Command::State::Queued;
}

} // namespace

Json Store::snapshot() const
{
    Json codes = Json::array();
    for (const auto& [key, code] : m_codes)
        codes.push_back(codeToJson(code));
    Json devices = Json::array();
    for (const auto& [key, device] : m_devices)
        devices.push_back(deviceToJson(device));
    Json commands = Json::array();
    for (const auto& [key, command] : m_commands)
        commands.push_back({{"id", command.id},
                            {"deviceId", command.deviceId},
                            {"type", command.type},
                            {"payload", command.payload},
                            {"road", roadText(command.road)},
                            {"state", stateText(command.state)},
                            {"via", command.via},
                            {"ok", command.ok},
                            {"result", command.result}});
    return {{"installCodes", codes}, {"devices", devices}, {"commands", commands}, {"nextCommandId", m_nextCommandId}};
}

void Store::restore(const Json& state)
{
    for (const Json& code : state.value("installCodes", Json::array()))
        putInstallCode(codeFromJson(code));
    for (const Json& device : state.value("devices", Json::array()))
        deviceFromJson(*this, device);
    for (const Json& json : state.value("commands", Json::array())) {
        Command& command = m_commands[idKey(json.value("id", Json()))];
        command.id = json.value("id", Json());
        command.deviceId = memberString(json, "deviceId");
        command.type = memberString(json, "type");
        command.payload = json.value("payload", Json::object());
        command.road = roadFromText(memberString(json, "road")).value_or(Road::Any);
        command.state = stateFromText(memberString(json, "state"));
        command.via = memberString(json, "via");
        command.ok = json.value("ok", false);
        command.result = json.value("result", Json());
    }
    m_nextCommandId = state.value("nextCommandId", 1LL);
}

bool StateFile::load(Store& store, QString& error)
{
    if (m_path.isEmpty() || !QFile::exists(m_path))
        return true;
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = file.errorString();
        return false;
    }
    const std::optional<Json> state = parseJson(file.readAll().toStdString());
    if (!state || !state->is_object()) {
        error = QStringLiteral("%1 is not a JSON object").arg(m_path);
        return false;
    }
    store.restore(*state);
    m_written = dumpJson(*state);
    return true;
}

void StateFile::save(const Store& store)
{
    if (m_path.isEmpty())
        return;
    std::string text = dumpJson(store.snapshot());
    if (text == m_written)
        return;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.data(), qint64(text.size())) != qint64(text.size()) ||
        !file.commit()) {
        std::fprintf(stderr, "lumivo-mgmt-server: cannot write %s: %s\n", qPrintable(m_path),
                     qPrintable(file.errorString()));
        return;
    }
    m_written = std::move(text);
}

} // namespace mgmt
