#include "app/agent_main.h"

#include "app/remote_agent.h"
#include "app/single_instance.h"
#include "app/startup_report.h"
#include "base/agent_log.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/delays.h"
#include "channel/system_channel.h"
#include "platform/file_limit.h"
#include "platform/platform.h"
#include "remote/clipboard.h"
#include "remote/system_clipboard.h"
#include "server/api_client.h"
#include "server/pairing.h"
#include "server/zero_touch_pairing.h"
#include "ui/app/agent_ui.h"
#include "webrtc/gst/gst_engine.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <cstdio>
#include <unistd.h>

namespace lumivo {
namespace {

void say(std::FILE* stream, const QString& line)
{
    std::fprintf(stream, "lumivo-remote-agent: %s\n", line.toLocal8Bit().constData());
    std::fflush(stream);
}

QCoro::Task<> announceWhenStarted(RemoteAgent& agent, QString version)
{
    co_await agent.start();
    const QString line = startupLine(agent, version);
    std::printf("%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
    if (AgentLog* log = AgentLog::installed())
        log->write(LogLevel::Notice, line);
}

int pairOnce(const LaunchOptions& options, const std::optional<QString>& keyFolder)
{
    // The server named on the command line wins over the file; pairing then saves it.
    if (!options.serverUrl.isEmpty())
        qputenv("CMS_AGENT_API_URL", options.serverUrl.toUtf8());
    SystemChannel channel;
    RemoteAgent agent(channel);
    int exitCode = exitcode::ok;
    // The agent's own flow without its restart: this process ends right after.
    Pairing pairing(
        agent, agent.api(), [](const QString&) {}, []() -> QCoro::Task<> { co_return; });
    auto attempt = [](Pairing& p, QString code, QString name, int& result) -> QCoro::Task<> {
        try {
            co_await p.pairWithInstallCode(code, name);
        } catch (const std::exception& error) {
            say(stderr, QStringLiteral("pairing failed: %1").arg(friendlyError(error)));
            result = isPassingPairingFailure(error) ? exitcode::unreachable : exitcode::refused;
        }
    };
    try {
        const AgentConfig& config = agent.reloadConfig();
        QCoro::waitFor(attempt(pairing, options.installCode, config.deviceName, exitCode));
    } catch (const std::exception& error) {
        say(stderr, QStringLiteral("pairing failed: %1").arg(QString::fromUtf8(error.what())));
        return exitcode::refused;
    }
    if (exitCode != exitcode::ok)
        return exitCode;
    const AgentConfig& saved = agent.reloadConfig();
    std::printf("%s\n", saved.deviceId.toLocal8Bit().constData());
    std::fflush(stdout);
    QString line =
        QStringLiteral("paired as %1 with %2; saved in %3").arg(saved.deviceId, saved.apiUrl, saved.configFile);
    const LockHolder holder = SingleInstanceLock::probe(kSingleInstancePort, InstanceRequest::Restart, keyFolder);
    if (holder.isAgent)
        line += holder.requestAccepted ? QStringLiteral("; the running copy%1 restarts to use it").arg(pidText(holder))
                                       : QStringLiteral("; restart the running copy%1 to use it").arg(pidText(holder));
    say(stderr, line);
    return exitcode::ok;
}

int quitRunningCopy(const std::optional<QString>& keyFolder)
{
    const LockHolder holder = SingleInstanceLock::probe(kSingleInstancePort, InstanceRequest::Quit, keyFolder);
    if (!holder.isAgent) {
        say(stderr, QStringLiteral("no copy is running"));
        return exitcode::ok;
    }
    if (!holder.requestAccepted) {
        say(stderr, QStringLiteral("the running copy%1 refused to quit (another user?)").arg(pidText(holder)));
        return exitcode::refused;
    }
    say(stderr, QStringLiteral("the running copy%1 quits").arg(pidText(holder)));
    return exitcode::ok;
}

} // namespace

int runOneShot(const LaunchOptions& options)
{
    const std::optional<QString> keyFolder = supportDir();
    if (options.mode == LaunchOptions::Mode::Quit)
        return quitRunningCopy(keyFolder);
    return pairOnce(options, keyFolder);
}

int runAgent(QGuiApplication& app, SystemChannel& channel, const LaunchOptions& options, HostServices services)
{
    raiseOpenFileLimit();
    const QString home = qEnvironmentVariable("HOME");
    if (options.autostart && platform().handOverToService(home)) {
        say(stderr, QStringLiteral("handed over to the user service manager, which keeps the agent running"));
        return 0;
    }
    const std::optional<QString> keyFolder = supportDir();
    SingleInstanceLock lock;
    // A login autostart meeting a running copy leaves its console alone.
    const LockClaim claim = claimLock(lock, kSingleInstancePort,
                                      options.autostart ? std::nullopt : std::optional(InstanceRequest::Show),
                                      keyFolder, [](const QString& line) { say(stderr, line); });
    if (claim == LockClaim::CopyRunning)
        return exitcode::ok;
    if (claim == LockClaim::PortBlocked)
        return exitcode::portBlocked;

    // Closing or hiding the window never ends the agent.
    app.setQuitOnLastWindowClosed(false);

    // Started by systemd, the journal holds stderr; otherwise the log is a file of the user's.
    AgentLog log = AgentLog::journalHoldsStderr() ? AgentLog(options.logLevel, STDERR_FILENO)
                                                  : AgentLog(options.logLevel, AgentLog::defaultFile(home));
    ScopedAgentLog logInstalled(log);
    RemoteAgent agent(channel);
    agent.setWebRtcEngine(webrtc::createGstEngine(channel, std::move(services.liveScreen)));
    agent.clipboard().setSystemClipboard(std::move(services.clipboard));
    agent.zeroTouch().setSay([](const QString& line) { say(stderr, line); });
    QObject::connect(&lock, &SingleInstanceLock::requested, &agent, [&agent, &app, home](InstanceRequest request) {
        switch (request) {
        case InstanceRequest::Show:
            agent.openHomeWindow();
            break;
        case InstanceRequest::Restart:
            agent.background().spawn(agent.restart());
            break;
        case InstanceRequest::Quit:
            // A quit stays a quit: the service manager must not bring the agent back.
            platform().stopKeepAlive(home);
            app.quit();
            break;
        }
    });
    QCoro::Task<> starting = announceWhenStarted(agent, QCoreApplication::applicationVersion());
    // The interface runs while start-up proceeds; without it (no QML modules) the agent still runs.
    ui::AgentUi ui(agent, channel);
    ui.mountWhenNeeded();
    return app.exec();
}

} // namespace lumivo
