// The settings page and the Wake-on-LAN tools in a running agent, under a private Xvfb:
//   idle:   resident memory, CPU and frames drawn with the console open and idle, then with the
//           settings page open and idle (nothing should animate: no frames while idle);
//   dialog: the time from pressing the Wake-on-LAN tools button to the first frame of the dialog
//           on screen, with a cached router record.
// Usage: settings_tools_bench [seconds per idle phase, default 20] [dialog rounds, default 20]
#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "channel/system_channel.h"
#include "network/router_info_cache.h"
#include "quick_items.h"
#include "ui/app/agent_ui.h"
#include "ui/view/agent_view_model.h"
#include "on_screen_agent.h"
#include "process_figures.h"
#include "xvfb.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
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
    while (!condition() && timer.elapsed() < limitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return condition();
}

using bench::cpuSeconds;

void idle(const char* phase, QQuickWindow* window, int seconds)
{
    // Let the screen settle first (switch, first frames, tooltips).
    waitFor([] { return false; }, 1000);
    int frames = 0;
    const auto counting = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&frames] { ++frames; });
    const double cpuBefore = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    const double cpu = cpuSeconds() - cpuBefore;
    std::printf("%-22s RSS %6.1f MB   CPU %5.2f %% of one core   %d frames over %d s\n", phase, bench::resident().total,
                100.0 * cpu / (wall.elapsed() / 1000.0), frames, seconds);
}

} // namespace

int main(int argc, char** argv)
{
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 20;
    lumivo::test::Xvfb xvfb;
    lumivo::test::ScopedDisplayVariable display(xvfb.display());
    QTemporaryDir home;
    bench::useBenchSettings(home, "18766");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);

    // A cached record, as after the first diagnosis; no packet leaves the machine.
    RouterInfo cached;
    cached.verdict = QStringLiteral("ok");
    cached.gateway = QStringLiteral("192.168.0.1");
    cached.adminUrl = QStringLiteral("http://192.168.0.1");
    cached.vendor = QStringLiteral("iptime");
    cached.checkedAt = QStringLiteral("2026-12-17T08:05:03");
    RouterInfoCache::instance().setDiagnosisForTests(
        [cached](RouterSettings) -> QCoro::Task<RouterInfo> { co_return RouterInfo(cached); });
    QCoro::waitFor(RouterInfoCache::instance().refreshRouterInfo(RouterSettings()));

    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.background().spawn(agent.start());
    ui::AgentUi ui(agent, channel);
    if (!ui.mount())
        return 1;
    waitFor([&agent] { return agent.status() != AgentStatus::Starting; }, 10000);
    QQuickWindow* window = ui.window();
    agent.openHomeWindow();
    waitFor([window] { return window->isExposed(); }, 5000);
    idle("console open, idle", window, seconds);

    auto find = [window](const char* name) {
        return lumivo::test::findNamed(window->contentItem(), QString::fromLatin1(name));
    };
    std::vector<double> shown;
    for (int round = 0; round < rounds; ++round) {
        QObject* button = find("wolButton");
        QObject* dialog = find("wolToolsDialog");
        if (!button || !dialog)
            return 1;
        bool frame = false;
        const auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
            if (dialog->property("visible").toBool() && find("routerPanelModel"))
                frame = true;
        });
        QElapsedTimer timer;
        timer.start();
        QMetaObject::invokeMethod(button, "clicked");
        waitFor([&frame] { return frame; }, 5000);
        shown.push_back(timer.nsecsElapsed() / 1e6);
        QObject::disconnect(connection);
        QMetaObject::invokeMethod(dialog, "close");
        waitFor([dialog] { return !dialog->property("visible").toBool(); }, 5000);
        waitFor([] { return false; }, 100);
    }
    std::sort(shown.begin(), shown.end());
    std::printf("WoL tools button -> dialog frame on screen (cached record): median %.1f ms, max %.1f ms (%d rounds)\n",
                shown[shown.size() / 2], shown.back(), rounds);

    agent.openSettings();
    waitFor([&ui] { return ui.model().screen() == u"settings"; }, 5000);
    idle("settings page, idle", window, seconds);
    agent.background().waitIdle(std::chrono::seconds(5));
    return 0;
}
