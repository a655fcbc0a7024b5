// The on-site interface's costs in a running agent, under a private Xvfb, as a kiosk without a
// tray runs it (the scene is built when a prompt needs the window and given back afterwards):
//   before first use:     resident memory and CPU before the scene exists, the largest mappings;
//   first prompt:         consent request -> first frame of the prompt, building the scene;
//   after a prompt:       memory and CPU with the window hidden and the scene kept;
//   banner shown:         memory and CPU with the remote banner up (its live dot pulsing);
//   prompts, scene kept:  consent request -> first frame, scene already built;
//   after the release:    memory and CPU once the scene has been given back (what the release
//                         delay does after the window has been hidden and unneeded for a while),
//                         memory again a minute later, then the largest resident mappings and
//                         the heap;
//   prompt after release: consent request -> first frame, building the scene again;
//   cycles:               use and release, resident memory after each release.
// The renderer that drew the scene is printed, and whether an OpenGL driver was loaded into the process
// (QSG_RHI_BACKEND=opengl measures the OpenGL renderer instead of the default software one).
// Usage: ui_bench [seconds per footprint phase, default 20] [prompt rounds, default 10]
//                 [use-and-release cycles, default 20] [tray: 1 loads the tray icon's engine as on a
//                 desktop with a status area (Xvfb has none to show it in), default 0]
#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "channel/system_channel.h"
#include "on_screen_agent.h"
#include "process_figures.h"
#include "remote/control_gate.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "xvfb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib> // defines __GLIBC__ on glibc systems
#include <ctime>
#include <functional>
#include <map>
#include <tuple>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

using namespace lumivo;

bool waitFor(const std::function<bool()>& condition, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return condition();
}

using bench::cpuSeconds;
using bench::majorFaults;
using bench::resident;
using bench::Resident;

void quiet(int ms)
{
    // A real event loop, so the agent sleeps between events as it does in production.
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void footprint(const char* phase, int seconds)
{
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    quiet(seconds * 1000);
    const double cpu = cpuSeconds() - cpuBefore;
    const Resident r = resident();
    std::printf("%-22s RSS %6.1f MB (anon %5.1f, file %5.1f)   CPU %5.2f %% of one core over %d s\n", phase, r.total,
                r.anon, r.file, 100.0 * cpu / (wall.elapsed() / 1000.0), seconds);
}

const char* rendererName(QQuickWindow* window)
{
    switch (window->rendererInterface()->graphicsApi()) {
    case QSGRendererInterface::Software:
        return "software";
    case QSGRendererInterface::OpenGL:
        return "OpenGL";
    default:
        return "other";
    }
}

// Whether a Mesa driver (or libLLVM, which it pulls in) is mapped into the process.
bool openGlDriverLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = maps.readAll();
    return text.contains("libLLVM") || text.contains("/dri/") || text.contains("libGLX_mesa");
}

// The mappings holding the most resident memory, from /proc/self/smaps: file-backed ones by file
// name (resident MB, of it the process's own copies), anonymous ones together (heap, thread stacks,
// allocator arenas); then the C library heap's blocks in use and its free memory still held.
void printLargestMappings(int count)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    std::map<QByteArray, std::pair<long, long>> kbByName; // resident, anonymous
    QByteArray name;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
            const QByteArray path = fields.size() >= 6 ? fields[5] : QByteArray();
            name = path.startsWith('/') ? path.mid(path.lastIndexOf('/') + 1) : QByteArrayLiteral("(anonymous)");
        } else if (fields.size() >= 2 && fields[0] == "Rss:") {
            kbByName[name].first += fields[1].toLong();
        } else if (fields.size() >= 2 && fields[0] == "Anonymous:") {
            kbByName[name].second += fields[1].toLong();
        }
    }
    std::vector<std::tuple<long, long, QByteArray>> largest;
    for (const auto& [mapped, kb] : kbByName)
        largest.emplace_back(kb.first, kb.second, mapped);
    std::sort(largest.rbegin(), largest.rend());
    largest.resize(std::min<size_t>(largest.size(), count));
    std::printf("  largest resident (MB, own copies):");
    for (const auto& [kb, anonymousKb, mapped] : largest)
        std::printf(" %s %.1f/%.1f,", mapped.constData(), kb / 1024.0, anonymousKb / 1024.0);
    std::printf("\n");
#if defined(__GLIBC__)
    const struct mallinfo2 heap = mallinfo2();
    std::printf("  C library heap: %.1f MB in use, %.1f MB free and kept, %.1f MB in own mappings\n",
                heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.hblkhd / 1048576.0);
#endif
}

struct Latency {
    double median = 0;
    double max = 0;
};

Latency summary(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? Latency{} : Latency{ms[ms.size() / 2], ms.back()};
}

class Bench {
public:
    Bench(RemoteAgent& agent, ui::AgentUi& ui) : m_agent(agent), m_ui(ui) {}

    // Consent request -> first frame of the prompt on screen, in ms (building the scene when it is
    // not there); then the prompt is answered and the window hides again. -1 when it never showed.
    double prompt()
    {
        const long faultsBefore = majorFaults();
        QElapsedTimer timer;
        timer.start();
        QCoro::Task<bool> asking = m_agent.gate().ensureControlAllowed(QStringLiteral("bench"));
        bool drawn = false;
        QQuickWindow* window = m_ui.window();
        if (window) {
            const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
                drawn = drawn || (window->isExposed() && m_ui.model().screen() == u"consent");
            });
            waitFor([&] { return drawn; }, 10000);
            QObject::disconnect(connection);
        }
        const double ms = drawn ? timer.nsecsElapsed() / 1e6 : -1;
        m_diskFaults = majorFaults() - faultsBefore;
        // Allowing without activity leaves control inactive, so the next request prompts again.
        m_agent.gate().respondConsent(true);
        QCoro::waitFor(std::move(asking));
        waitFor([&] { return !m_ui.window()->isVisible(); }, 5000);
        return ms;
    }

    // Page faults of the last prompt that waited on the disk.
    long diskFaults() const { return m_diskFaults; }

    // Gives the scene back as the release delay does, and waits for its memory to be returned.
    bool release()
    {
        bool returned = false;
        const auto connection =
            QObject::connect(&m_ui, &ui::AgentUi::sceneMemoryReturned, &m_ui, [&returned] { returned = true; });
        const bool released = m_ui.releaseScene() && waitFor([&returned] { return returned; }, 10000);
        QObject::disconnect(connection);
        return released;
    }

private:
    RemoteAgent& m_agent;
    ui::AgentUi& m_ui;
    long m_diskFaults = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int cycles = argc > 3 ? std::atoi(argv[3]) : 20;
    const bool tray = argc > 4 && std::atoi(argv[4]) != 0;
    lumivo::test::Xvfb xvfb;
    lumivo::test::ScopedDisplayVariable display(xvfb.display());
    QTemporaryDir home;
    bench::useBenchSettings(home, "18765");
    qputenv("CMS_AGENT_CONSENT_REQUIRED", "1");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.background().spawn(agent.start());
    ui::AgentUi ui(agent, channel);
    // No scene until a prompt needs the window, as on a kiosk (with or without a tray icon).
    ui.mountWhenNeeded(tray);
    waitFor([&agent] { return agent.status() != AgentStatus::Starting; }, 10000);
    if (ui.sceneLoaded()) {
        std::fprintf(stderr, "the scene was loaded before any prompt (a tray on this desktop?)\n");
        return 1;
    }
    Bench bench(agent, ui);

    footprint("before first use", seconds);
    printLargestMappings(6);
    std::printf("first prompt (scene built on demand) -> prompt frame on screen: %.1f ms\n", bench.prompt());
    std::printf("agent status %s; scene drawn by the %s renderer; OpenGL driver loaded: %s\n",
                qPrintable(statusText(agent.status())), rendererName(ui.window()), openGlDriverLoaded() ? "yes" : "no");
    footprint("after a prompt", seconds);

    QQuickWindow* window = ui.window();
    agent.gate().setRtcConnected(true);
    waitFor([window] { return window->isExposed(); }, 5000);
    footprint("banner shown", seconds);
    agent.gate().setRtcConnected(false);
    agent.gate().endRemoteSession();
    waitFor([&agent] { return !agent.gate().controlEnded(); }, 15000);
    waitFor([window] { return !window->isVisible(); }, 5000);

    std::vector<double> kept;
    for (int round = 0; round < rounds; ++round) {
        kept.push_back(bench.prompt());
        quiet(200);
    }
    const Latency keptLatency = summary(kept);
    std::printf("prompts, scene kept -> prompt frame on screen: median %.1f ms, max %.1f ms (%d rounds)\n",
                keptLatency.median, keptLatency.max, rounds);

    if (!bench.release()) {
        std::fprintf(stderr, "the scene was not released: %s\n", qPrintable(sceneNeedName(ui.sceneNeed())));
        return 1;
    }
    footprint("after the release", seconds);
    footprint("a minute later", 60);
    printLargestMappings(10); // reading them allocates: after the figures
    const double firstRebuilt = bench.prompt();
    std::printf(
        "first prompt after a release (scene built again) -> prompt frame on screen: %.1f ms (%ld page faults read "
        "from disk)\n",
        firstRebuilt, bench.diskFaults());

    std::vector<double> rebuilt;
    std::vector<double> after;
    long diskFaults = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        if (!bench.release()) {
            std::fprintf(stderr, "cycle %d: the scene was not released\n", cycle + 1);
            return 1;
        }
        after.push_back(resident().total);
        rebuilt.push_back(bench.prompt());
        diskFaults += bench.diskFaults();
    }
    bench.release();
    after.push_back(resident().total);
    std::printf("use-and-release cycles: RSS after each release (MB):");
    for (const double mb : after)
        std::printf(" %.1f", mb);
    std::printf("\n  first %.1f, last %.1f, highest %.1f; prompt after release: median %.1f ms, max %.1f ms, %ld page "
                "faults read from disk (%d cycles)\n",
                after.front(), after.back(), *std::max_element(after.begin(), after.end()), summary(rebuilt).median,
                summary(rebuilt).max, diskFaults, cycles);
    return 0;
}
