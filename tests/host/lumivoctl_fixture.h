#pragma once
// lumivoctl as a child process against the real agent of AgentOnTwoMonitors. The agent runs on
// this test's event loop, so a run of the tool is awaited by spinning the loop, never by blocking.
#include "agent_on_x11.h"
#include "recording_platform.h"

#include <QProcess>
#include <optional>

namespace lumivo::test {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    Json json() const { return Json::parse(out.constData(), out.constData() + out.size()); }
};

struct CliOptions {
    CliOptions(bool token = true, QByteArray stdinBytes = {}, std::optional<quint16> agentPort = {})
        : withToken(token), input(std::move(stdinBytes)), port(agentPort)
    {}
    bool withToken;
    QByteArray input;            // stdin; closed after it
    std::optional<quint16> port; // default: the agent's
};

class LumivoctlOnAgent : public AgentOnTwoMonitors {
protected:
    static constexpr char kToken[] = "CLI-TOKEN";

    // A paired agent, with the consent prompt when `consentRequired`; power actions are only
    // recorded.
    void SetUp() override
    {
        AgentOnTwoMonitors::SetUp();
        if (HasFatalFailure())
            return;
        platform = std::make_unique<RecordingPlatform>();
        ASSERT_NO_FATAL_FAILURE(
            startAgent("CLI", kToken, {{"CMS_AGENT_CONSENT_REQUIRED", consentRequired ? "1" : "0"}}));
    }

    void TearDown() override
    {
        agent.reset();
        platform.reset();
        AgentOnTwoMonitors::TearDown();
    }

    // Starts lumivoctl with `--agent 127.0.0.1:<port>` and `args`.
    std::unique_ptr<QProcess> startCli(const QStringList& args, const CliOptions& options = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("LUMIVO_TOKEN"));
        if (options.withToken)
            env.insert(QStringLiteral("LUMIVO_TOKEN"), QString::fromLatin1(kToken));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home.path());
        QStringList all{QStringLiteral("--agent"), QStringLiteral("127.0.0.1:%1").arg(options.port.value_or(port))};
        process->start(QStringLiteral(LUMIVOCTL_BINARY), all + args);
        process->write(options.input);
        process->closeWriteChannel();
        return process;
    }

    CliRun finish(QProcess& process)
    {
        CliRun result;
        if (!waitUntil([&] { return process.state() == QProcess::NotRunning; }, std::chrono::seconds(60))) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "lumivoctl did not finish";
        }
        result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    CliRun cli(const QStringList& args, const CliOptions& options = {})
    {
        auto process = startCli(args, options);
        return finish(*process);
    }

    bool historyHas(const QString& message) const
    {
        for (const AgentHistoryEntry& e : agent->history())
            if (e.message == message)
                return true;
        return false;
    }

    bool consentRequired = false;
    std::unique_ptr<RecordingPlatform> platform;
};

// Readable failure output for a run.
inline std::string describe(const CliRun& run)
{
    return "exit " + std::to_string(run.exitCode) + "\nstdout: " + run.out.left(2000).toStdString() +
           "\nstderr: " + run.err.toStdString();
}

} // namespace lumivo::test
