/*
 * Creates a throwaway second host for network tests. Each object gets a numbered namespace and a
 * veth pair whose far end sits inside that namespace. Both ends get addresses on one /24 and are
 * brought up, and command() wraps any program in `ip netns exec` for that namespace.
 */
#include "neighbour.h"

#include <QProcess>

namespace lumivo::test {

namespace {
int g_made = 0;
}

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Names of their own per neighbour: a deleted namespace takes its veth pair away asynchronously.
Neighbour::Neighbour() : m_number(++g_made), m_namespace(QStringLiteral("nb%1").arg(m_number))
{
    const QString ip = QStringLiteral("ip");
    const QString ours = QStringLiteral("wol%1").arg(m_number);
    // Each step runs only if the previous one succeeded, so m_ready stays false from the first
    // failing step on. The far end can always be named wol1 because it lives alone in its
    // namespace.
    m_ready = m_namespace.created() &&
              runTool(ip, {"link", "add", ours, "type", "veth", "peer", "name", "wol1", "netns", m_namespace.name()}) &&
              runTool(ip, {"addr", "add", QStringLiteral("%1/24").arg(kOurAddress), "brd", "+", "dev", ours}) &&
              runTool(ip, {"link", "set", ours, "up"}) &&
              m_namespace.ip({"addr", "add", QStringLiteral("%1/24").arg(kTheirAddress), "brd", "+", "dev", "wol1"}) &&
              m_namespace.ip({"link", "set", "wol1", "up"});
}

QStringList Neighbour::command(const QStringList& programAndArguments) const
{
    return QStringList{"netns", "exec", m_namespace.name()} + programAndArguments;
}

} // namespace lumivo::test
