// The native host: reads the command line, creates the application and the system channel, then
// hands over to the agent's logic.
#include "app/agent_main.h"
#include "app/launch_options.h"
#include "base/agent_version.h"
#include "host_backend.h"
#include "headless_methods.h"
#include "host_channel.h"
#include "qt_platform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    using lumivo::LaunchOptions;
    const LaunchOptions options = lumivo::parseLaunchOptions(argumentsOf(argc, argv));
    if (options.error) {
        std::fprintf(stderr, "lumivo-remote-agent: %s\n%s", options.error->toLocal8Bit().constData(),
                     lumivo::launchHelp(lumivo::agentVersionWithBuild()).toLocal8Bit().constData());
        return lumivo::exitcode::usage;
    }
    switch (options.mode) {
    case LaunchOptions::Mode::Version:
        std::printf("lumivo-remote-agent %s\n", lumivo::agentVersionWithBuild().toUtf8().constData());
        return 0;
    case LaunchOptions::Mode::Help:
        std::printf("%s", lumivo::launchHelp(lumivo::agentVersionWithBuild()).toLocal8Bit().constData());
        return 0;
    case LaunchOptions::Mode::Pair:
    case LaunchOptions::Mode::Quit: {
        // One-shot forms need no display.
        QCoreApplication app(argc, argv);
        return lumivo::runOneShot(options);
    }
    case LaunchOptions::Mode::Run:
        break;
    }

    // Before the toolkit opens its display connection.
    lumivo::host::prepareBackend();
    if (const QString fallback = lumivo::host::chooseQtPlatform(); !fallback.isEmpty())
        std::fprintf(stderr, "lumivo-remote-agent: %s\n", fallback.toLocal8Bit().constData());

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("lumivo-remote-agent"));
    QGuiApplication::setApplicationVersion(lumivo::agentVersionWithBuild());

    lumivo::host::HostChannel hostChannel;
    // With a display the backend offers the OS services; without one only the permission states.
    const auto backend = lumivo::host::openBackend(hostChannel);
    lumivo::HostServices services;
    if (backend) {
        services.liveScreen = backend->liveScreen();
        services.clipboard = backend->clipboard();
    } else {
        lumivo::host::registerHeadlessMethods(hostChannel);
    }
    lumivo::SystemChannel channel(&hostChannel);
    return lumivo::runAgent(app, channel, options, std::move(services));
}
