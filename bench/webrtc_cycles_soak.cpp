// WebRTC offer/bye cycles against headless Chromium through the agent's own commands: each cycle
// sends "webrtc.offer", hands the answer to the browser, waits for shown frames, then sends
// "webrtc.bye". After a warm-up the agent must not grow: resident memory, open descriptors,
// threads and the balance of GStreamer objects (the leaks tracer) are printed after warm-up and at the end.
// Runs in a private network namespace (root) with a private address beside loopback, on a private
// 1920 x 1080 Xvfb.
// Usage: webrtc_cycles_soak [cycles] [warm-up cycles]   (defaults 200 and 20)
#include "app/remote_agent.h"
#include "backends/x11/x11_host.h"
#include "chromium_peer.h"
#include "commands/dispatcher.h"
#include "host_channel.h"
#include "network_namespace.h"
#include "private_network.h"
#include "test_support.h"
#include "webrtc/gst/gst_engine.h"
#include "webrtc_controller.h"
#include "x_client.h"
#include "xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>

#include <X11/Xlib.h>
#include <cstdio>
#include <gst/gst.h>
#include <malloc.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

struct Footprint {
    long rssKb = 0;
    long heapKb = 0;                          // malloc'd and not freed, all arenas
    long heapFreeKb = 0;                      // freed but kept by malloc in its arenas
    long anonKb = 0, fileKb = 0, shmemKb = 0; // what the resident memory is
    long threads = 0;
    qsizetype descriptors = 0;
    long gstObjects = 0; // GstObjects made minus gone since warm-up
};

long statusValue(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toLong();
    return -1;
}

// GstObjects (elements, pads, buses, ...) born and gone, from the leaks tracer's checkpoints: they
// name objects by address, so nothing is referenced while GStreamer threads dispose of them.
class GstObjectBalance {
public:
    GstObjectBalance()
    {
        GList* tracers = gst_tracing_get_active_tracers();
        for (GList* t = tracers; t; t = t->next)
            if (g_strcmp0(G_OBJECT_TYPE_NAME(t->data), "GstLeaksTracer") == 0)
                m_tracer = GST_TRACER(gst_object_ref(t->data));
        g_list_free_full(tracers, gst_object_unref);
        if (m_tracer)
            g_signal_emit_by_name(m_tracer, "activity-start-tracking");
    }
    ~GstObjectBalance()
    {
        if (m_tracer)
            gst_object_unref(m_tracer);
    }

    // Objects made and still alive minus objects gone, since tracking started.
    long grownSinceStart()
    {
        if (!m_tracer)
            return -1;
        GstStructure* checkpoint = nullptr;
        g_signal_emit_by_name(m_tracer, "activity-get-checkpoint", &checkpoint);
        if (checkpoint) {
            m_grown += listSize(checkpoint, "objects-created-list") - listSize(checkpoint, "objects-removed-list");
            gst_structure_free(checkpoint);
        }
        return m_grown;
    }

private:
    static long listSize(const GstStructure* checkpoint, const char* field)
    {
        const GValue* list = gst_structure_get_value(checkpoint, field);
        return list ? long(gst_value_list_get_size(list)) : 0;
    }

    GstTracer* m_tracer = nullptr;
    long m_grown = 0;
};

// Bytes malloc handed out and not yet freed: from the arenas and as separate mappings.
long heapInUseKb()
{
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

long heapFreeKb()
{
    return long(mallinfo2().fordblks / 1024);
}

Footprint footprint(GstObjectBalance* balance)
{
    return {statusValue("VmRSS:"),
            heapInUseKb(),
            heapFreeKb(),
            statusValue("RssAnon:"),
            statusValue("RssFile:"),
            statusValue("RssShmem:"),
            statusValue("Threads:"),
            QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size(),
            balance ? balance->grownSinceStart() : 0};
}

// Where a cycle's time goes, summed over the cycles since the last report.
struct CycleTimes {
    double offer = 0, answer = 0, frames = 0, bye = 0;
    int cycles = 0;

    void print() const
    {
        const int n = std::max(cycles, 1);
        std::printf("  per cycle (mean of %d): browser offer %.0f ms, agent answer %.0f ms, 3 frames shown %.0f ms, "
                    "bye %.0f ms\n",
                    cycles, offer / n, answer / n, frames / n, bye / n);
    }
};

void print(const char* label, const Footprint& f)
{
    std::printf("%-28s RSS %ld kB (anonymous %ld, files %ld, shared %ld; heap in use %ld, heap free %ld), %lld "
                "descriptors, %ld threads, GStreamer objects %+ld\n",
                label, f.rssKb, f.anonKb, f.fileKb, f.shmemKb, f.heapKb, f.heapFreeKb,
                static_cast<long long>(f.descriptors), f.threads, f.gstObjects);
}

} // namespace

int main(int argc, char** argv)
{
    std::string networkError;
    if (!enterPrivateNetwork(networkError)) {
        std::fprintf(stderr, "webrtc_cycles_soak: %s\n", networkError.c_str());
        return 2;
    }
    // Only GstObjects: buffers and events in flight would make the balance jump between samples.
    qputenv("GST_TRACERS", "leaks(filters=GstObject)");
    XInitThreads();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
    const int warmUp = argc > 2 ? std::atoi(argv[2]) : 20;
    NonLoopbackAddress lan;
    if (!lan.unavailableReason().isEmpty()) {
        std::fprintf(stderr, "webrtc_cycles_soak: %s\n", qPrintable(lan.unavailableReason()));
        return 2;
    }

    TempHome home;
    Xvfb xvfb;
    ScopedDisplayVariable displayVariable(xvfb.display());
    XClient x(xvfb.display());
    x.addWindow(0, 0, 1920, 1080, 0x304050);
    auto host = host::x11::X11Host::open(xvfb.display());
    host::HostChannel hostChannel;
    host->registerMethods(hostChannel);
    SystemChannel channel(&hostChannel);
    home.writeLoopbackAgentConfig("RTC-SOAK", "RTC-SOAK-TOKEN", {{"CMS_AGENT_CONSENT_REQUIRED", "0"}});
    auto agent = std::make_unique<RemoteAgent>(channel);
    agent->setWebRtcEngine(webrtc::createGstEngine(channel, host->liveScreen()));
    run(agent->start());

    ChromiumPeer browser;
    WebRtcController controller(browser);
    // The agent gets a STUN server here that nobody answers (its gathering gives up quickly, as on a
    // site without one); the browser gets none, since it would wait out its whole gathering limit
    // (3 s) for that server on every cycle.
    const Json iceServers = Json::array({Json{{"urls", "stun:127.0.0.1:3478"}}});

    std::printf("%d WebRTC offer/bye cycles (1920x1080 Xvfb, headless Chromium), %d of warm-up\n", cycles, warmUp);
    Footprint warm, highest;
    std::unique_ptr<GstObjectBalance> balance;
    int failures = 0;
    CycleTimes times;
    QElapsedTimer phase;
    auto lap = [&phase] { return double(phase.restart()); };
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        try {
            phase.start();
            Json payload = {{"sdp", {{"sdp", controller.createOffer(Json::array()).toStdString()}, {"type", "offer"}}},
                            {"display", 1},
                            {"iceServers", iceServers},
                            {"requesterName", "soak"}};
            times.offer += lap();
            const Json answer = run(agent->dispatcher().executeCommand(QStringLiteral("webrtc.offer"), payload));
            times.answer += lap();
            controller.acceptAnswer(QString::fromStdString(answer["sdp"].value("sdp", "")));
            controller.waitForFrames(controller.framesShown() + 3);
            times.frames += lap();
            run(agent->dispatcher().executeCommand(QStringLiteral("webrtc.bye"), Json::object()));
            times.bye += lap();
            ++times.cycles;
            if (agent->rtcSession() != nullptr)
                throw std::runtime_error("a session is left after bye");
            controller.close();
        } catch (const std::exception& error) {
            ++failures;
            std::fprintf(stderr, "cycle %d failed: %s\n", cycle, error.what());
        }
        // Teardown work queued by bye (the pipeline's last messages, ending threads) runs out; the
        // samples compared are taken after a longer pause.
        spin(cycle == warmUp || cycle == cycles ? 2000ms : 100ms);
        const Footprint now = footprint(balance.get());
        if (cycle == warmUp) {
            balance = std::make_unique<GstObjectBalance>();
            warm = now;
            print("after warm-up:", warm);
        }
        if (cycle > warmUp) {
            highest.rssKb = std::max(highest.rssKb, now.rssKb);
            highest.heapKb = std::max(highest.heapKb, now.heapKb);
            highest.heapFreeKb = std::max(highest.heapFreeKb, now.heapFreeKb);
            highest.anonKb = std::max(highest.anonKb, now.anonKb);
            highest.fileKb = std::max(highest.fileKb, now.fileKb);
            highest.shmemKb = std::max(highest.shmemKb, now.shmemKb);
            highest.descriptors = std::max(highest.descriptors, now.descriptors);
            highest.threads = std::max(highest.threads, now.threads);
            highest.gstObjects = std::max(highest.gstObjects, now.gstObjects);
        }
        if (cycle % 20 == 0) {
            char label[32];
            std::snprintf(label, sizeof label, "after cycle %d:", cycle);
            print(label, now);
            times.print();
            times = CycleTimes();
            std::fflush(stdout);
        }
    }
    const Footprint end = footprint(balance.get());
    print("highest sample since:", highest);
    print("at the end:", end);
    std::printf("growth since warm-up: RSS %+ld kB, heap in use %+ld kB, descriptors %+lld, threads %+ld, GStreamer "
                "objects %+ld; "
                "failed cycles: %d\n",
                end.rssKb - warm.rssKb, end.heapKb - warm.heapKb,
                static_cast<long long>(end.descriptors - warm.descriptors), end.threads - warm.threads,
                end.gstObjects - warm.gstObjects, failures);
    // A heap profiler's run can keep the agent to the end: what it still holds then is listed as
    // not freed, with where it was allocated.
    if (qEnvironmentVariableIsSet("LUMIVO_SOAK_KEEP_AGENT"))
        (void)agent.release();
    agent.reset();
    const bool flat = end.descriptors <= warm.descriptors && end.threads <= warm.threads && end.gstObjects <= 0 &&
                      end.rssKb - warm.rssKb < 16 * 1024;
    std::printf("%s\n", failures == 0 && flat ? "PASS" : "FAIL");
    return failures == 0 && flat ? 0 : 1;
}
