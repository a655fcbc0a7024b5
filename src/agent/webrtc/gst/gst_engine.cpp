#include "gst_engine.h"

#include "base/delays.h"
#include "base/errors.h"
#include "channel/system_channel.h"
#include "gst_handles.h"
#include "gst_peer_connection.h"
#include "screen_request.h"
#include "screen_track.h"

#include <gst/gst.h>

#include <malloc.h>
#include <mutex>

namespace lumivo::webrtc {

namespace {

using gst::DesktopRect;

constexpr int kHeapArenas = 4;
constexpr int kOwnMappingBytes = 1 << 20;

struct Screen {
    ScreenSource source;
    std::optional<DesktopRect> rect; // none = the whole X desktop
};

// GStreamer loads its plug-in registry on first use, not at start-up: most agents never stream.
void ensureInitialised()
{
    static std::once_flag initialised;
    std::call_once(initialised, [] {
        gst_init(nullptr, nullptr);
        // Every session starts its own encoder and conversion threads, and glibc gives new threads
        // new heaps that keep freed memory: a few shared heaps keep the agent's size flat.
        mallopt(M_ARENA_MAX, kHeapArenas);
        // Blocks of a megabyte and more (pictures, encoder frames) get mappings of their own that
        // are unmapped when freed. Left alone, glibc raises this limit after the first such block
        // is freed and serves the next ones from its heaps, which then grow session by session and
        // stay resident (1080p offer/bye cycles: 175 MB after 10 sessions, 250 MB after 50; 71 MB
        // with this limit).
        mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    });
}

class GstEngine : public Engine {
public:
    GstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen, HostLookup lookup)
        : m_channel(channel), m_screen(std::move(screen)), m_lookup(std::move(lookup))
    {}

    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration) override
    {
        ensureInitialised();
        // libnice never ends gathering after a server name it cannot resolve (a site without DNS):
        // it gets addresses only, and servers whose names do not resolve quickly are left out.
        const Json numeric =
            co_await withIceServerAddresses(std::move(configuration), m_lookup, delays::rtcIceServerLookup);
        co_return gst::GstPeerConnection::create(numeric);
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
        if (const std::optional<QString> id = gst::requestedId(video)) {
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
        auto track = std::make_shared<gst::ScreenTrack>(m_screen, chosen->rect, gst::requestedFrameRate(video));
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
        for (const DesktopRect& rect : gst::displayRects(list)) {
            const int index = static_cast<int>(found.size());
            found.push_back(
                Screen{{QStringLiteral("screen:%1").arg(index),
                        QStringLiteral("Display %1 (%2x%3)").arg(index + 1).arg(rect.width).arg(rect.height)},
                       rect});
        }
        if (found.empty())
            found.push_back(Screen{{QStringLiteral("screen:0"), QStringLiteral("Display 1")}, std::nullopt});
        co_return found;
    }

    SystemChannel& m_channel;
    gst::LiveScreenFactoryPtr m_screen;
    HostLookup m_lookup;
};

} // namespace

std::unique_ptr<Engine> createGstEngine(SystemChannel& channel, gst::LiveScreenFactoryPtr screen, HostLookup lookup)
{
    return std::make_unique<GstEngine>(channel, std::move(screen), std::move(lookup));
}

} // namespace lumivo::webrtc
