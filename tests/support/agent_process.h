#pragma once
// The real agent executable as a child process inside a test's network namespace, with what it
// prints on stdout and stderr collected as it comes.
#include "network_namespace.h"
#include "test_support.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>

namespace lumivo::test {

// The command prefix that runs a program inside `ns`.
inline QStringList insideNamespace(const NetworkNamespace& ns)
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), ns.name()};
}

class AgentProcess {
public:
    AgentProcess(const NetworkNamespace& ns, const QProcessEnvironment& env) : m_ns(ns)
    {
        m_process.setProcessEnvironment(env);
    }
    ~AgentProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void start(const QStringList& arguments = {})
    {
        const QStringList command = insideNamespace(m_ns) + QStringList{QStringLiteral(LUMIVO_HOST_BINARY)} + arguments;
        m_process.start(command.first(), command.mid(1));
    }

    // Waits until stdout (or stderr) holds `text`.
    bool waitForOutput(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return waitUntil([&] { return standardOutput().contains(text); }, limit);
    }
    bool waitForError(const QString& text, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return waitUntil([&] { return standardError().contains(text); }, limit);
    }
    bool waitForExit(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, limit);
    }

    const QString& standardOutput()
    {
        m_out += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        return m_out;
    }
    const QString& standardError()
    {
        m_err += QString::fromLocal8Bit(m_process.readAllStandardError());
        return m_err;
    }

    QProcess& process() { return m_process; }

private:
    const NetworkNamespace& m_ns;
    QProcess m_process;
    QString m_out;
    QString m_err;
};

// The environment of a headless agent with its LAN API on a free loopback port.
inline QProcessEnvironment headlessAgentEnvironment()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("CMS_AGENT_BIND"), QStringLiteral("127.0.0.1"));
    env.insert(QStringLiteral("CMS_AGENT_PORT"), QStringLiteral("0"));
    env.insert(QStringLiteral("CMS_AGENT_UPDATE_MANIFEST_URL"), QString());
    env.insert(QStringLiteral("CMS_AGENT_API_URL"), QStringLiteral("http://127.0.0.1:9"));
    return env;
}

} // namespace lumivo::test
