// The on-site interface's costs in a running agent, under a private Xvfb:
//   footprint: resident memory and CPU with the window hidden, then with the remote banner shown
//              (its live dot pulsing), each over a quiet period;
//   prompt:    the time from a consent request to the first frame of the prompt on screen.
// Usage: ui_bench [seconds per footprint phase, default 20] [prompt rounds, default 10]
#include "channel/system_channel.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "remote/control_gate.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "xvfb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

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

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

void footprint(const char* phase, int seconds)
{
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A real event loop, so the agent sleeps between events as it does in production.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%-16s RSS %6.1f MB   CPU %5.2f %% of one core over %d s\n", phase, rssKb() / 1024.0,
                100.0 * cpu / (wall.elapsed() / 1000.0), seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    lumivo::test::Xvfb xvfb;
    lumivo::test::ScopedDisplayVariable display(xvfb.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("CMS_AGENT_CONSENT_REQUIRED", "1");
    qputenv("CMS_AGENT_UPDATE_MANIFEST_URL", "");
    qputenv("CMS_AGENT_PORT", "18765");
    qputenv("CMS_AGENT_API_URL", "http://127.0.0.1:9"); // never the real service from a bench
    qputenv("CMS_AGENT_RELAY_ENABLED", "0");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.background().spawn(agent.start());
    ui::AgentUi ui(agent, channel);
    // As the agent runs on a kiosk without a tray: no scene until a prompt needs the window.
    ui.mountWhenNeeded();
    waitFor([&agent] { return agent.status() != AgentStatus::Starting; }, 10000);
    if (!ui.window()) {
        footprint("scene not loaded yet", seconds);
        // The first prompt loads the scene: consent request -> first frame of the prompt.
        QElapsedTimer cold;
        cold.start();
        QCoro::Task<bool> first = agent.gate().ensureControlAllowed(QStringLiteral("bench"));
        bool drawnOnce = false;
        waitFor([&] { return ui.window() != nullptr; }, 10000);
        if (!ui.window())
            return 1;
        const auto drawn =
            QObject::connect(ui.window(), &QQuickWindow::frameSwapped, ui.window(), [&] { drawnOnce = true; });
        waitFor([&] { return drawnOnce && ui.window()->isExposed(); }, 10000);
        QObject::disconnect(drawn);
        std::printf("first consent request (scene loaded on demand) -> prompt frame on screen: %.1f ms\n",
                    cold.nsecsElapsed() / 1e6);
        agent.gate().respondConsent(true);
        QCoro::waitFor(std::move(first));
        waitFor([&ui] { return !ui.window()->isVisible(); }, 5000);
    }
    QQuickWindow* window = ui.window();

    std::printf("agent status %s; window %s\n", qPrintable(statusText(agent.status())), window->isVisible() ? "shown" : "hidden");
    footprint("window hidden", seconds);
    agent.gate().setRtcConnected(true);
    waitFor([window] { return window->isExposed(); }, 5000);
    footprint("banner shown", seconds);
    agent.gate().setRtcConnected(false);
    agent.gate().endRemoteSession();
    waitFor([&agent] { return !agent.gate().controlEnded(); }, 15000);
    waitFor([window] { return !window->isVisible(); }, 5000);

    // Consent request -> first frame of the prompt, starting from the hidden window each time.
    std::vector<double> exposed;
    std::vector<double> drawn;
    for (int round = 0; round < rounds; ++round) {
        bool frame = false;
        QElapsedTimer timer;
        double exposedMs = -1;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (!frame && window->isExposed() && ui.model().screen() == u"consent")
                frame = true;
        });
        timer.start();
        QCoro::Task<bool> asking = agent.gate().ensureControlAllowed(QStringLiteral("bench"));
        waitFor(
            [&] {
                if (exposedMs < 0 && window->isExposed())
                    exposedMs = timer.nsecsElapsed() / 1e6;
                return frame;
            },
            5000);
        drawn.push_back(timer.nsecsElapsed() / 1e6);
        exposed.push_back(exposedMs);
        QObject::disconnect(connection);
        // Allowing without activity leaves control inactive, so the next request prompts again.
        agent.gate().respondConsent(true);
        QCoro::waitFor(std::move(asking));
        waitFor([window] { return !window->isVisible(); }, 5000);
        waitFor([] { return false; }, 200);
    }
    std::sort(drawn.begin(), drawn.end());
    std::sort(exposed.begin(), exposed.end());
    std::printf("consent request -> window exposed: median %.1f ms, max %.1f ms\n", exposed[exposed.size() / 2],
                exposed.back());
    std::printf("consent request -> prompt frame on screen: median %.1f ms, max %.1f ms (%d rounds)\n",
                drawn[drawn.size() / 2], drawn.back(), rounds);
    return 0;
}
