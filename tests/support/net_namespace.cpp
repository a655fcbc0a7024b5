/*
 * Creates a named network namespace with the ip tool, brings its loopback up, and deletes the
 * namespace on destruction. launcher and start run programs inside it through `ip netns exec`.
 * holdPortByChance enters it on the calling thread only long enough to make sockets, and those
 * sockets stay in it after the thread switches back. A failed setup leaves the reason in m_error.
 */
#include "net_namespace.h"

#include <QCoreApplication>
#include <arpa/inet.h>
#include <atomic>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::test {
namespace {

bool runIp(const QStringList& arguments, QString& error)
{
    QProcess ip;
    ip.start(QStringLiteral("ip"), arguments);
    // Fails on time-out, on a crash or on a non-zero exit; the message carries the command, Qt's
    // error string and whatever ip wrote to stderr.
    if (!ip.waitForFinished(10000) || ip.exitStatus() != QProcess::NormalExit || ip.exitCode() != 0) {
        error = QStringLiteral("ip %1: %2%3")
                    .arg(arguments.join(u' '), ip.errorString(), QString::fromLocal8Bit(ip.readAllStandardError()));
        return false;
    }
    return true;
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Runs `make` with this thread inside namespace `name`; sockets made there stay there.
template <typename Make> auto insideNamespace(const QString& name, Make make)
{
    // The thread's current namespace is opened first so the thread can return to it after make has
    // run.
    const int home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int target =
        ::open(QStringLiteral("/run/netns/%1").arg(name).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    // setns is tried only when both descriptors opened; on failure home is closed before throwing.
    const bool entered = home >= 0 && target >= 0 && ::setns(target, CLONE_NEWNET) == 0;
    if (target >= 0)
        ::close(target);
    if (!entered) {
        if (home >= 0)
            ::close(home);
        throw std::runtime_error("cannot enter the test's network namespace");
    }
    auto result = make();
    // Switching back is required because setns moves the whole calling thread, and later sockets
    // made on it would otherwise land in the test namespace.
    const bool left = ::setns(home, CLONE_NEWNET) == 0;
    ::close(home);
    if (!left)
        throw std::runtime_error("cannot leave the test's network namespace");
    return result;
}

} // namespace

NetNamespace::NetNamespace()
{
    static std::atomic<int> counter{0};
    // The process id plus a per-process counter keeps names distinct; for example, the third
    // object made in process 4321 ends in "t4321-2".
    m_name = QStringLiteral("lumivo-t%1-%2").arg(QCoreApplication::applicationPid()).arg(counter++);
    // If adding fails, the error is kept and loopback is left alone; a failure to raise loopback
    // also lands in m_error.
    if (!runIp({QStringLiteral("netns"), QStringLiteral("add"), m_name}, m_error))
        return;
    runIp({QStringLiteral("-n"), m_name, QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"),
           QStringLiteral("up")},
          m_error);
}

NetNamespace::~NetNamespace()
{
    QString ignored;
    // Deletion errors are dropped, and deletion is attempted even when creation failed.
    runIp({QStringLiteral("netns"), QStringLiteral("delete"), m_name}, ignored);
}

QStringList NetNamespace::launcher() const
{
    return {QStringLiteral("ip"), QStringLiteral("netns"), QStringLiteral("exec"), m_name};
}

void NetNamespace::start(QProcess& process, const QString& program, const QStringList& arguments) const
{
    const QStringList prefix = launcher();
    process.start(prefix.first(), prefix.mid(1) + QStringList{program} + arguments);
}

NetNamespace::ChanceHolder::~ChanceHolder()
{
    // Descriptors still at -1 are skipped, so a holder left half-built by a throw closes only what
    // was opened.
    for (int fd : {accepted, client, listener}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::unique_ptr<NetNamespace::ChanceHolder> NetNamespace::holdPortByChance(quint16 port) const
{
    return insideNamespace(m_name, [port] {
        auto holder = std::make_unique<ChanceHolder>();
        holder->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The listener binds a kernel-chosen loopback port, and getsockname writes that port back
        // into any so the client can connect to it.
        sockaddr_in any = loopback(0);
        socklen_t size = sizeof any;
        if (::bind(holder->listener, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
            ::listen(holder->listener, 1) != 0 ||
            ::getsockname(holder->listener, reinterpret_cast<sockaddr*>(&any), &size) != 0)
            throw std::runtime_error("cannot listen inside the namespace");
        holder->client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // The client is bound to the requested port before it connects, so the port is taken by an
        // outgoing connection rather than by a listener.
        const sockaddr_in local = loopback(port);
        if (::bind(holder->client, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(holder->client, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
            throw std::runtime_error("cannot hold the port inside the namespace");
        // Accepting completes the pair, so both ends stay open for as long as the holder lives.
        holder->accepted = ::accept4(holder->listener, nullptr, nullptr, SOCK_CLOEXEC);
        return holder;
    });
}

} // namespace lumivo::test
