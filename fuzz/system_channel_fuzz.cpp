// The system channel's messages: what the native host answers the agent's calls with (screen
// captures, display lists, input and permission answers), and the tray and window events it
// sends. The first byte picks what the agent does; the rest is a JSON array of the host's answers
// in call order (an answer past the end is "not implemented").
#include "app/remote_agent.h"
#include "channel/system_channel.h"
#include "commands/dispatcher.h"
#include "fuzz_agent.h"
#include "lan/http_request.h"
#include "lan/local_api.h"

using namespace lumivo;

namespace {

// The host hands pictures over as bytes: a text "data" member of an answer stands for them, one
// byte per character (U+0000..U+00FF).
Json asHostAnswer(Json answer)
{
    if (answer.is_object()) {
        const auto data = answer.find("data");
        if (data != answer.end() && data->is_string()) {
            const QByteArray bytes = QString::fromStdString(data->get_ref<const std::string&>()).toLatin1();
            *data = Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
    }
    return answer;
}

class ScriptedHost : public HostHandler {
public:
    Json answers = Json::array();
    size_t next = 0;

    QCoro::Task<ChannelReply> handle(const QString&, const Json&) override
    {
        if (!answers.is_array() || next >= answers.size())
            co_return ChannelReply::notImplemented();
        co_return ChannelReply::of(asHostAnswer(answers[next++]));
    }
};

// What the agent does with the host's answers: commands and LAN routes that call the host.
const char* const kCommands[] = {
    "screenshot", "screenshot_log", "input.mouse", "input.key", "input.hotkey", "input.text",
    "permissions.accessibility.open", "permissions.screenRecording.open", "settings.sleep.open",
    "webrtc.display", "health",
};
const char* const kAgentEvents[] = {"trayInstallUpdate", "trayMenuOpened", "trayOpenSettings", "trayOpenWindow",
                                    "windowHidden", "unknownEvent"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    fuzz::FuzzAgent& fixture = fuzz::FuzzAgent::instance();
    static ScriptedHost host;
    const std::optional<Json> answers = fuzz::parseJson(data + 1, size - 1);
    if (!answers)
        return 0;
    host.answers = *answers;
    host.next = 0;
    fixture.setHost(&host);

    constexpr size_t kCommandCount = std::size(kCommands);
    const size_t pick = data[0] % (kCommandCount + 2 + std::size(kAgentEvents));
    if (pick < kCommandCount) {
        const Json payload = {{"display", 1}, {"scale", 0.5}, {"x", 10}, {"y", 10}, {"key", "a"}, {"text", "a"}};
        (void)fuzz::runTask(fixture.agent().dispatcher().executeCommand(QString::fromLatin1(kCommands[pick]), payload));
    } else if (pick < kCommandCount + 2) {
        // The LAN API's raw picture: the capture's bytes go out as they came.
        HttpRequest request;
        request.method = "GET";
        request.path = QStringLiteral("/screenshot");
        request.query = QUrlQuery(pick == kCommandCount ? QStringLiteral("raw=1&token=") + QLatin1String(fuzz::kToken)
                                                        : QStringLiteral("token=") + QLatin1String(fuzz::kToken));
        HttpResponse response([](const QByteArray&) {}, false);
        fuzz::runTask(fixture.agent().localApi().handleHttp(request, response));
    } else {
        const char* event = kAgentEvents[pick - kCommandCount - 2];
        (void)fixture.channel().callAgent(QString::fromLatin1(event), host.answers);
    }
    fixture.settle();
    fixture.setHost(nullptr);
    return 0;
}
