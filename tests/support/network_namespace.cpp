#include "network_namespace.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace lumivo::test {
namespace {

QString ipTool()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("ip"));
    return onPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ip"), {QStringLiteral("/usr/sbin"),
                                                                                     QStringLiteral("/sbin")})
                            : onPath;
}

bool runIp(const QStringList& arguments)
{
    QProcess process;
    process.start(ipTool(), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

QString NetworkNamespace::unavailableReason()
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root (CI runs as root)");
    if (ipTool().isEmpty())
        return QStringLiteral("no `ip` tool (iproute2)");
    return QString();
}

NetworkNamespace::NetworkNamespace(const QString& tag)
    : m_name(QStringLiteral("lumivo-%1-%2").arg(tag).arg(QCoreApplication::applicationPid()))
{
    if (!unavailableReason().isEmpty())
        return;
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name}); // a leftover of a killed run
    m_created = runIp({QStringLiteral("netns"), QStringLiteral("add"), m_name}) &&
                ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

NetworkNamespace::~NetworkNamespace()
{
    if (m_created)
        runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name});
}

bool NetworkNamespace::ip(const QStringList& arguments) const
{
    return runIp(QStringList{QStringLiteral("-n"), m_name} + arguments);
}

bool NetworkNamespace::runInside(const std::function<void()>& work) const
{
    bool entered = false;
    std::thread inside([&] {
        const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_name).constData(), O_RDONLY | O_CLOEXEC);
        entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            ::close(fd);
        if (entered)
            work();
    });
    inside.join();
    return entered;
}

} // namespace lumivo::test
