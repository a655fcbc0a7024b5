// Cold start of the agent: from the moment this process was created until the agent reports
// "pairing" (unpaired, private HOME, no server). Prints one line per run.
#include "channel/system_channel.h"
#include "app/remote_agent.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <time.h>
#include <unistd.h>

namespace {

// Milliseconds since this process was created, from the kernel's own start time.
double msSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field; // field 22 is the start time in clock ticks since boot
    const double startSec = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return (static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9 - startSec) * 1000.0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("CMS_AGENT_UPDATE_MANIFEST_URL", "");
    QGuiApplication app(argc, argv);
    const double appReady = msSinceProcessStart();

    lumivo::SystemChannel channel;
    lumivo::RemoteAgent agent(channel);
    bool reported = false;
    QObject::connect(&agent, &lumivo::RemoteAgent::changed, &app, [&] {
        if (agent.status() == lumivo::AgentStatus::Pairing && !reported) {
            reported = true;
            std::printf("cold start to \"pairing\": %.1f ms (application ready at %.1f ms)\n", msSinceProcessStart(),
                        appReady);
            QTimer::singleShot(0, &app, &QCoreApplication::quit);
        }
    });
    QCoro::Task<> starting = agent.start();
    return app.exec();
}
