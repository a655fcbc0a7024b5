#include "neighbour.h"

#include <QCoreApplication>
#include <QProcess>

#include <unistd.h>

namespace lumivo::test {

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

namespace {
int g_made = 0;
}

// Names of their own per neighbour: a deleted namespace takes its veth pair away asynchronously.
Neighbour::Neighbour() : m_name(QStringLiteral("lnt-nb-%1-%2").arg(::getpid()).arg(++g_made))
{
    const QString ip = QStringLiteral("ip");
    const QString ours = QStringLiteral("wol%1").arg(g_made);
    m_ready = runTool(ip, {"netns", "add", m_name}) &&
              runTool(ip, {"link", "add", ours, "type", "veth", "peer", "name", "wol1", "netns", m_name}) &&
              runTool(ip, {"addr", "add", QStringLiteral("%1/24").arg(kOurAddress), "brd", "+", "dev", ours}) &&
              runTool(ip, {"link", "set", ours, "up"}) &&
              runTool(ip, {"-n", m_name, "addr", "add", QStringLiteral("%1/24").arg(kTheirAddress), "brd", "+", "dev",
                           "wol1"}) &&
              runTool(ip, {"-n", m_name, "link", "set", "wol1", "up"}) &&
              runTool(ip, {"-n", m_name, "link", "set", "lo", "up"});
}

Neighbour::~Neighbour()
{
    // Takes the veth pair with it.
    runTool(QStringLiteral("ip"), {"netns", "del", m_name});
}

QStringList Neighbour::command(const QStringList& programAndArguments) const
{
    return QStringList{"netns", "exec", m_name} + programAndArguments;
}

} // namespace lumivo::test
