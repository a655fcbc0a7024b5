/*
 * Test helpers for Linux network namespaces and interfaces, all driven through the ip tool, which
 * is looked up on PATH or in the sbin folders. NetworkNamespace creates a namespace named from a
 * tag and the process id. It configures the namespace through `ip -n`, runs code in it on a
 * dedicated thread, and runs programs in it through `ip netns exec`. On destruction it removes the
 * namespace and any resolver file it wrote. NonLoopbackAddress checks for a usable non-loopback
 * address and, as root, adds a veth pair when there is none.
 */
#include "network_namespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkInterface>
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
    // Falls back to /usr/sbin and /sbin when PATH has no ip, and gives an empty string when
    // neither has it.
    return onPath.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("ip"),
                                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")})
                            : onPath;
}

bool runIp(const QStringList& arguments)
{
    QProcess process;
    process.start(ipTool(), arguments);
    // True only for a normal exit with code 0 within ten seconds.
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
    // Without root or the tool, m_created stays false, so the destructor deletes nothing.
    if (!unavailableReason().isEmpty())
        return;
    // The result is ignored: this only clears a namespace of the same name, and it fails when none
    // exists.
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name}); // a leftover of a killed run
    // Creation counts as done only if loopback also came up; ip reaches the namespace through -n.
    m_created = runIp({QStringLiteral("netns"), QStringLiteral("add"), m_name}) &&
                ip({QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
}

NetworkNamespace::~NetworkNamespace()
{
    // Removed before the namespace is deleted, so nothing under /etc/netns outlives the object.
    if (m_resolverConfig)
        QDir(QStringLiteral("/etc/netns/") + m_name).removeRecursively();
    if (m_created)
        runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name});
}

bool NetworkNamespace::setResolverConfig(const QByteArray& text)
{
    // `ip netns exec` mounts each file of /etc/netns/<name>/ over its namesake in /etc.
    const QString folder = QStringLiteral("/etc/netns/") + m_name;
    // Needs a created namespace; otherwise nothing is written and the flag stays false.
    if (!m_created || !QDir().mkpath(folder))
        return false;
    // Set before writing, so the destructor removes the folder even when the write below fails.
    m_resolverConfig = true;
    QFile file(folder + QStringLiteral("/resolv.conf"));
    // Succeeds only if every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

int NetworkNamespace::execInside(const QString& program, const QStringList& arguments, const char* variable) const
{
    QProcess inside;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The child gets this process's environment plus the variable set to "1".
    env.insert(QString::fromLatin1(variable), QStringLiteral("1"));
    inside.setProcessEnvironment(env);
    // The child's output goes straight to this process's stdout and stderr.
    inside.setProcessChannelMode(QProcess::ForwardedChannels);
    inside.start(ipTool(), QStringList{QStringLiteral("netns"), QStringLiteral("exec"), m_name, program} + arguments);
    // Waits without a time-out; a failed start or a crash gives -1.
    if (!inside.waitForFinished(-1) || inside.exitStatus() != QProcess::NormalExit)
        return -1;
    return inside.exitCode();
}

bool NetworkNamespace::ip(const QStringList& arguments) const
{
    return runIp(QStringList{QStringLiteral("-n"), m_name} + arguments);
}

bool NetworkNamespace::runInside(const std::function<void()>& work) const
{
    bool entered = false;
    // A fresh thread is used because setns moves only the calling thread, so the caller's own
    // thread never leaves its namespace.
    std::thread inside([&] {
        const int fd =
            ::open(QFile::encodeName(QStringLiteral("/run/netns/") + m_name).constData(), O_RDONLY | O_CLOEXEC);
        entered = fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
        if (fd >= 0)
            ::close(fd);
        if (entered)
            work();
    });
    // Joining before returning keeps the by-reference captures valid and makes entered final.
    inside.join();
    return entered;
}

namespace {

bool hasNonLoopbackAddress()
{
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        const auto flags = iface.flags();
        // Loopback and down interfaces are skipped, and link-local addresses do not count either.
        if (flags.testFlag(QNetworkInterface::IsLoopBack) || !flags.testFlag(QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
            if (!entry.ip().isLoopback() && !entry.ip().isLinkLocal())
                return true;
        }
    }
    return false;
}

} // namespace

NonLoopbackAddress::NonLoopbackAddress()
{
    // When an address already exists, m_reason stays empty and nothing is added.
    if (hasNonLoopbackAddress())
        return;
    if (const QString reason = NetworkNamespace::unavailableReason(); !reason.isEmpty()) {
        m_reason = QStringLiteral("only a loopback here, and no interface can be added (%1): WebRTC gathers no "
                                  "candidate on 127.0.0.1")
                       .arg(reason);
        return;
    }
    // Unique per test process, so parallel runs in one namespace do not collide.
    const qint64 pid = QCoreApplication::applicationPid();
    // Taking the pid modulo 10000000 keeps names at most 12 characters; pid 1000 gives lrtc1000a
    // and lrtc1000b.
    const QString name = QStringLiteral("lrtc%1a").arg(pid % 10000000);
    const QString peer = QStringLiteral("lrtc%1b").arg(pid % 10000000);
    const QString address = QStringLiteral("10.254.%1.%2/30").arg((pid >> 6) & 255).arg(((pid & 63) << 2) | 1);
    const bool added = runIp({QStringLiteral("link"), QStringLiteral("add"), name, QStringLiteral("type"),
                              QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), peer});
    // Recorded as soon as the pair exists, so the destructor deletes it even if a later step
    // fails; deleting one veth end removes both.
    if (added)
        m_added = name;
    // Each step is tried only after the one before it has succeeded; the first failure sets the
    // reason.
    if (!added || !runIp({QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("dev"), name}) ||
        !runIp({QStringLiteral("link"), QStringLiteral("set"), peer, QStringLiteral("up")}) ||
        !runIp({QStringLiteral("link"), QStringLiteral("set"), name, QStringLiteral("up")}))
        m_reason = QStringLiteral("only a loopback here, and adding a veth pair failed");
}

NonLoopbackAddress::~NonLoopbackAddress()
{
    if (!m_added.isEmpty())
        runIp({QStringLiteral("link"), QStringLiteral("delete"), m_added});
}

} // namespace lumivo::test
