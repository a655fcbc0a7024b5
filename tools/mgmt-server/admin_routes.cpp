#include "admin_routes.h"

#include <QString>

namespace mgmt {

namespace {

constexpr int kMaxPollInterval = 3600;

std::vector<std::string> splitPath(const std::string& path)
{
    std::vector<std::string> segments;
    for (const QString& part : QString::fromStdString(path).split('/', Qt::SkipEmptyParts))
        segments.push_back(part.toStdString());
    return segments;
}

HttpResponse badRequest(const std::string& detail)
{
    return HttpResponse::error(400, detail);
}

HttpResponse notFound()
{
    return HttpResponse::error(404, "not found");
}

HttpResponse unknownDevice()
{
    return HttpResponse::error(404, "unknown device");
}

Json installCodeJson(const InstallCode& code)
{
    Json out = {{"code", code.code},
                {"deviceName", code.deviceName},
                {"venueName", code.venueName},
                {"pollInterval", code.pollInterval}};
    out["consentRequired"] = code.consentRequired ? Json(*code.consentRequired) : Json();
    out["updateManifestUrl"] = code.updateManifestUrl;
    out["answerOverride"] = code.answerOverride;
    return out;
}

Json listJson(const std::deque<Json>& list)
{
    return Json(std::vector<Json>(list.begin(), list.end()));
}

} // namespace

std::variant<InstallCode, std::string> AdminRoutes::installCodeFrom(const Json& body) const
{
    InstallCode code;
    code.pollInterval = m_defaultPollInterval;
    code.code = memberString(body, "code");
    if (code.code.empty())
        code.code = randomText(8, "ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    code.deviceName = memberString(body, "deviceName");
    code.venueName = memberString(body, "venueName");
    code.updateManifestUrl = memberString(body, "updateManifestUrl");
    if (const Json consent = body.value("consentRequired", Json()); !consent.is_null()) {
        if (!consent.is_boolean())
            return std::string("consentRequired must be a boolean");
        code.consentRequired = consent.get<bool>();
    }
    if (const Json poll = body.value("pollInterval", Json()); !poll.is_null()) {
        if (!poll.is_number_integer() || poll.get<int>() < 1 || poll.get<int>() > kMaxPollInterval)
            return std::string("pollInterval must be an integer from 1 to 3600");
        code.pollInterval = poll.get<int>();
    }
    if (const Json answer = body.value("answerOverride", Json()); !answer.is_null()) {
        if (!answer.is_object())
            return std::string("answerOverride must be an object");
        code.answerOverride = answer;
    }
    return code;
}

std::optional<HttpResponse> AdminRoutes::respond(const HttpRequest& request)
{
    const std::vector<std::string> segments = splitPath(request.path);
    if (segments.empty() || segments[0] != "admin")
        return std::nullopt;
    if (!request.fromLoopback)
        return HttpResponse::error(403, "the admin API answers loopback clients only");

    Json body = Json::object();
    if (request.method == "POST") {
        const std::optional<Json> parsed = parseJson(request.body.empty() ? "{}" : request.body);
        if (!parsed || !parsed->is_object())
            return badRequest("body must be a JSON object");
        body = *parsed;
    }
    return route(request, segments, body);
}

HttpResponse AdminRoutes::route(const HttpRequest& request, const std::vector<std::string>& segments, const Json& body)
{
    const std::string& method = request.method;
    const std::string area = segments.size() > 1 ? segments[1] : std::string();
    const std::size_t depth = segments.size();

    if (area == "install-codes" && depth == 2) {
        if (method == "GET")
            return listInstallCodes();
        if (method == "POST")
            return putInstallCode(body);
    }
    if (area == "devices") {
        if (depth == 2 && method == "GET") {
            Json list = Json::array();
            for (const auto& [id, device] : m_store.devices())
                list.push_back(deviceRecord(device));
            return HttpResponse::json(200, {{"devices", list}});
        }
        if (depth >= 3)
            return device(request, segments, body);
    }
    if (area == "commands") {
        if (depth == 2 && method == "POST")
            return queueCommand(body);
        if (depth == 3 && method == "GET")
            return readCommand(segments[2]);
    }
    if (area == "switches" && depth == 2) {
        if (method == "POST") {
            if (const auto error = m_behaviour.applySwitches(body))
                return badRequest(*error);
        }
        if (method == "POST" || method == "GET")
            return HttpResponse::json(200, m_behaviour.switchesJson());
    }
    if (area == "forced-responses" && depth == 2) {
        if (method == "POST")
            return forceResponse(body);
        if (method == "DELETE")
            m_behaviour.clearForced();
        if (method == "GET" || method == "DELETE")
            return HttpResponse::json(200, {{"forcedResponses", m_behaviour.forcedJson()}});
    }
    if (area == "relay" && depth == 3 && method == "POST")
        return relay(segments[2], body);
    return notFound();
}

HttpResponse AdminRoutes::putInstallCode(const Json& body)
{
    auto parsed = installCodeFrom(body);
    if (auto* error = std::get_if<std::string>(&parsed))
        return badRequest(*error);
    const InstallCode& code = std::get<InstallCode>(parsed);
    const Json out = installCodeJson(code);
    m_store.putInstallCode(code);
    return HttpResponse::json(200, out);
}

HttpResponse AdminRoutes::listInstallCodes() const
{
    Json list = Json::array();
    for (const auto& [text, code] : m_store.installCodes())
        list.push_back(installCodeJson(code));
    return HttpResponse::json(200, {{"installCodes", list}});
}

HttpResponse AdminRoutes::device(const HttpRequest& request, const std::vector<std::string>& segments, const Json& body)
{
    Device* device = m_store.device(segments[2]);
    if (!device)
        return unknownDevice();
    const std::string part = segments.size() > 3 ? segments[3] : std::string();
    const std::string& method = request.method;
    if (segments.size() > 4)
        return notFound();

    if (part.empty() && method == "GET")
        return HttpResponse::json(200, deviceRecord(*device));
    if (part == "schedules" && method == "POST") {
        const Json schedules = body.value("schedules", Json());
        if (!schedules.is_array())
            return badRequest("schedules must be an array");
        device->schedules = schedules;
        device->venueName = memberString(body, "venueName", device->venueName);
        return HttpResponse::json(200, {{"schedules", device->schedules}, {"venueName", device->venueName}});
    }
    if (part == "heartbeat-answer" && method == "POST") {
        device->heartbeatAnswer = body;
        return HttpResponse::json(200, {{"heartbeatAnswer", body}});
    }
    if (part == "screenshot-logs" && method == "GET") {
        // The images are large; they come only when asked for.
        const bool withData = request.query.queryItemValue("data") == "1";
        Json list = listJson(device->screenshotLogs);
        if (!withData)
            for (Json& entry : list)
                entry.erase("data");
        return HttpResponse::json(200, {{"screenshotLogs", list}});
    }
    if (part == "alerts" && method == "GET")
        return HttpResponse::json(200, {{"alerts", listJson(device->alerts)}});
    if (part == "relay-messages" && method == "GET")
        return HttpResponse::json(200, {{"relayMessages", listJson(device->relayMessages)}});
    return notFound();
}

HttpResponse AdminRoutes::queueCommand(const Json& body)
{
    Device* device = m_store.device(memberString(body, "deviceId"));
    if (!device)
        return unknownDevice();
    const std::string type = memberString(body, "type");
    if (type.empty())
        return badRequest("type is required");
    const std::optional<Road> road = roadFromText(memberString(body, "road", "any"));
    if (!road)
        return badRequest("road must be \"any\", \"poll\" or \"relay\"");
    const Json id = body.value("id", Json());
    if (!id.is_null() && !id.is_string() && !id.is_number_integer())
        return badRequest("id must be an integer or a string");

    const Command* command = m_store.queueCommand(*device, type, body.value("payload", Json::object()), *road, id);
    if (!command)
        return HttpResponse::error(409, "a command with this id exists");
    const Json out = {{"id", command->id}};
    m_relay.pushQueued(device->id);
    return HttpResponse::json(200, out);
}

HttpResponse AdminRoutes::readCommand(const std::string& key)
{
    const Command* command = m_store.command(key);
    if (!command)
        return HttpResponse::error(404, "unknown command");
    const bool done = command->state == Command::State::Done;
    Json out = {{"id", command->id},
                {"deviceId", command->deviceId},
                {"type", command->type},
                {"road", roadText(command->road)},
                {"state", stateText(command->state)},
                {"pending", !done}};
    out["via"] = command->via.empty() ? Json() : Json(command->via);
    if (done) {
        out["ok"] = command->ok;
        out["result"] = command->result;
    }
    return HttpResponse::json(200, out);
}

HttpResponse AdminRoutes::forceResponse(const Json& body)
{
    const std::string path = memberString(body, "path");
    const Json status = body.value("status", Json());
    if (path.empty() || !path.starts_with('/'))
        return badRequest("path must start with /");
    if (path.starts_with("/admin"))
        return badRequest("admin paths cannot be forced");
    if (!status.is_number_integer())
        return badRequest("status must be an integer (0 removes the forced answer)");
    if (status.get<int>() == 0) {
        m_behaviour.unforce(path);
    } else {
        if (status.get<int>() < 100 || status.get<int>() > 599)
            return badRequest("status must be 0 or from 100 to 599");
        ForcedResponse forced;
        forced.response.status = status.get<int>();
        // "rawBody" sends text as is (an empty or non-JSON body); "body" sends JSON.
        if (const Json raw = body.value("rawBody", Json()); raw.is_string()) {
            forced.response.body = raw.get<std::string>();
            forced.response.contentType = "text/plain";
        } else {
            forced.response.body = dumpJson(body.value("body", Json{{"detail", "forced by the admin API"}}));
        }
        const Json times = body.value("times", Json());
        if (!times.is_null() && (!times.is_number_integer() || times.get<int>() < 1))
            return badRequest("times must be a positive integer");
        forced.remaining = times.is_null() ? -1 : times.get<int>();
        m_behaviour.force(path, std::move(forced));
    }
    return HttpResponse::json(200, {{"forcedResponses", m_behaviour.forcedJson()}});
}

HttpResponse AdminRoutes::relay(const std::string& action, const Json& body)
{
    const std::string deviceId = memberString(body, "deviceId");
    if (action == "drop") {
        const bool abort = body.value("abort", Json()) == Json(true);
        return HttpResponse::json(200, {{"dropped", m_relay.drop(deviceId, abort)}});
    }
    if (action == "send") {
        // "text" goes out verbatim; "message" is sent as its JSON text.
        QString text;
        if (const Json raw = body.value("text", Json()); raw.is_string())
            text = QString::fromStdString(raw.get<std::string>());
        else if (body.contains("message"))
            text = QString::fromStdString(dumpJson(body["message"]));
        else
            return badRequest("text or message is required");
        // Oversized and flooding frames for tests: spaces after the text, and the frame repeated.
        const Json padding = body.value("padding", Json(0));
        const Json repeat = body.value("repeat", Json(1));
        if (!padding.is_number_integer() || !repeat.is_number_integer() || padding.get<qint64>() < 0 ||
            padding.get<qint64>() > 256ll * 1024 * 1024 || repeat.get<qint64>() < 1 || repeat.get<qint64>() > 1'000'000)
            return badRequest("padding (0 to 268435456) and repeat (1 to 1000000) must be whole numbers");
        text += QString(static_cast<qsizetype>(padding.get<qint64>()), u' ');
        bool sent = true;
        for (qint64 i = 0; i < repeat.get<qint64>() && sent; ++i)
            sent = m_relay.sendRaw(deviceId, text);
        return HttpResponse::json(200, {{"sent", sent}});
    }
    return notFound();
}

Json AdminRoutes::deviceRecord(const Device& device) const
{
    Json queued = Json::array();
    for (const std::string& key : device.queue)
        if (const Command* command = m_store.command(key))
            queued.push_back(command->id);
    return {
        {"deviceId", device.id},
        {"token", device.token},
        {"deviceName", device.name},
        {"venueName", device.venueName},
        {"installCode", device.installCode},
        {"pairedAt", device.pairedAt},
        {"lastSeenAt", device.lastSeenAt},
        {"heartbeatCount", device.heartbeatCount},
        {"lastHeartbeat", device.lastHeartbeat},
        {"lastCapabilities", device.lastCapabilities},
        {"pollCount", device.pollCount},
        {"relayConnected", m_relay.isConnected(device.id)},
        {"helloCount", device.helloCount},
        {"lastRelayCloseCode", device.lastRelayCloseCode},
        {"lastHelloCapabilities", device.lastHelloCapabilities},
        {"queuedCommands", queued},
        {"schedules", device.schedules},
        {"heartbeatAnswer", device.heartbeatAnswer},
        {"screenshotLogCount", device.screenshotLogs.size()},
        {"alertCount", device.alerts.size()},
    };
}

} // namespace mgmt
