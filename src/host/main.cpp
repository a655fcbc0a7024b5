// The native host: creates the application and the system channel, then hands over to the
// agent's logic.
#include "backends/x11/x11_host.h"
#include "core/agent_main.h"
#include "headless_methods.h"
#include "host_channel.h"
#include "server/agent_version.h"

#include <QGuiApplication>
#include <cstdio>
#include <cstring>

namespace {

void printHelp()
{
    const QByteArray version = lumivo::agentVersionWithBuild().toUtf8();
    std::printf("Usage: lumivo-remote-agent [--version] [--help]\n\n"
                "Lumivo Remote Agent %s: keeps this exhibit PC managed by its server.\n"
                "Pair it from its console window with an install code; settings come from CMS_AGENT_*\n"
                "environment variables, then from lumivo_agent_config.json in its configuration folder.\n"
                "Without a display it runs headless (QT_QPA_PLATFORM=offscreen).\n",
                version.constData());
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("lumivo-remote-agent %s\n", lumivo::agentVersionWithBuild().toUtf8().constData());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printHelp();
            return 0;
        }
    }
    // Before the toolkit opens its X connection: capture uses another one on its own thread.
    lumivo::host::x11::enableXlibThreads();
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") &&
        qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumivo-remote-agent"));
    QGuiApplication::setApplicationVersion(lumivo::agentVersionWithBuild());

    lumivo::host::HostChannel hostChannel;
    // With an X server the backend offers the OS services; without one only the permission states.
    const auto x11 = lumivo::host::x11::X11Host::open();
    if (x11)
        x11->registerMethods(hostChannel);
    else
        lumivo::host::registerHeadlessMethods(hostChannel);
    lumivo::SystemChannel channel(&hostChannel);
    return lumivo::runAgent(app, channel);
}
