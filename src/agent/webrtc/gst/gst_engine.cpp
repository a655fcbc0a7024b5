#include "gst_engine.h"

#include "base/errors.h"
#include "channel/system_channel.h"
#include "gst_handles.h"
#include "gst_peer_connection.h"
#include "screen_track.h"

#include <gst/gst.h>

#include <cmath>
#include <malloc.h>
#include <mutex>

namespace lumivo::webrtc {

namespace {

using gst::DesktopRect;

constexpr int kDefaultFrameRate = 30;
constexpr int kMaxFrameRate = 60;
constexpr int kHeapArenas = 4;

struct Screen {
    ScreenSource source;
    std::optional<DesktopRect> rect; // none = the whole X desktop
};

// The id of the source a "video" constraint names: {"deviceId": {"exact": id}}, {"deviceId":
// id} or {"deviceId": {"ideal": id}}; none for `true` or a constraint without an id.
std::optional<QString> requestedId(const Json& video)
{
    if (!video.is_object() || !video.contains("deviceId"))
        return std::nullopt;
    const Json& device = video["deviceId"];
    if (device.is_string())
        return fromJson(device.get<std::string>());
    for (const char* key : {"exact", "ideal"}) {
        if (device.is_object() && device.contains(key) && device[key].is_string())
            return fromJson(device[key].get<std::string>());
    }
    return std::nullopt;
}

int requestedFrameRate(const Json& video)
{
    std::optional<double> rate;
    if (video.is_object()) {
        const Json mandatory = memberObject(video, "mandatory");
        if (mandatory.contains("frameRate"))
            rate = jsonNumber(mandatory["frameRate"]);
        else if (video.contains("frameRate") && video["frameRate"].is_number())
            rate = jsonNumber(video["frameRate"]);
    }
    if (!rate || *rate < 1)
        return kDefaultFrameRate;
    return std::min(kMaxFrameRate, static_cast<int>(std::lround(*rate)));
}

// GStreamer loads its plug-in registry on first use, not at start-up: most agents never stream.
void ensureInitialised()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        gst_init(nullptr, nullptr);
        // Every session starts its own encoder and conversion threads, and glibc gives new threads
        // new heaps that keep freed memory: a few shared heaps keep the agent's size flat.
        mallopt(M_ARENA_MAX, kHeapArenas);
    });
}

class GstEngine : public Engine {
public:
    GstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen)
        : m_channel(channel), m_screen(std::move(screen))
    {}

    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration) override
    {
        ensureInitialised();
        co_return gst::GstPeerConnection::create(configuration);
    }

    QCoro::Task<std::vector<ScreenSource>> screenSources() override
    {
        const std::vector<Screen> found = co_await screens();
        std::vector<ScreenSource> sources;
        for (const Screen& screen : found)
            sources.push_back(screen.source);
        co_return sources;
    }

    QCoro::Task<MediaStreamPtr> screenMedia(Json constraints) override
    {
        ensureInitialised();
        const Json video = constraints.is_object() ? constraints.value("video", Json(false)) : Json(false);
        if (!video.is_object() && !(video.is_boolean() && video.get<bool>()))
            throw ArgumentError(QStringLiteral("screen media needs video"));
        const std::vector<Screen> found = co_await screens();
        if (found.empty())
            throw StateError(QStringLiteral("no screen to capture (no display)"));
        const Screen* chosen = &found.front();
        if (const std::optional<QString> id = requestedId(video)) {
            chosen = nullptr;
            for (const Screen& screen : found) {
                if (screen.source.id == *id)
                    chosen = &screen;
            }
            if (!chosen)
                throw ArgumentError(QStringLiteral("unknown screen source %1").arg(*id));
        }
        if (!m_screen->canCapture())
            throw StateError(QStringLiteral("cannot capture the screen"));
        auto track = std::make_shared<gst::ScreenTrack>(m_screen, chosen->rect, requestedFrameRate(video));
        co_return std::make_shared<gst::ScreenStream>(std::vector<MediaTrackPtr>{track});
    }

private:
    // The host's displays in their order (the order of still capture and input), or the whole
    // desktop when the host has no list; none when the host offers no live picture.
    QCoro::Task<std::vector<Screen>> screens()
    {
        std::vector<Screen> found;
        if (!m_screen)
            co_return found;
        Json list;
        try {
            const ChannelReply reply = co_await m_channel.invoke(QStringLiteral("listDisplays"));
            if (reply.implemented)
                list = reply.value;
        } catch (const std::exception&) {
            list = Json();
        }
        if (list.is_array()) {
            for (const Json& entry : list) {
                if (!entry.is_object())
                    continue;
                auto number = [&entry](const char* key) {
                    const std::optional<double> value = entry.contains(key) ? jsonNumber(entry[key]) : std::nullopt;
                    return value ? static_cast<int>(std::lround(*value)) : 0;
                };
                const DesktopRect rect{number("x"), number("y"), number("w"), number("h")};
                if (rect.width <= 0 || rect.height <= 0)
                    continue;
                const int index = static_cast<int>(found.size());
                found.push_back(
                    Screen{{QStringLiteral("screen:%1").arg(index),
                            QStringLiteral("Display %1 (%2x%3)").arg(index + 1).arg(rect.width).arg(rect.height)},
                           rect});
            }
        }
        if (found.empty())
            found.push_back(Screen{{QStringLiteral("screen:0"), QStringLiteral("Display 1")}, std::nullopt});
        co_return found;
    }

    SystemChannel& m_channel;
    gst::LiveScreenFactoryPtr m_screen;
};

} // namespace

std::unique_ptr<Engine> createGstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen)
{
    return std::make_unique<GstEngine>(channel, std::move(screen));
}

} // namespace lumivo::webrtc
