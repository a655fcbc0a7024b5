/*
 * Holds a loopback port by binding a client socket to it and connecting that socket to a
 * throw-away listener, so the port is busy while nothing listens on it. hold runs holdHere on a
 * thread inside a given namespace; holdFreePort runs it in the current namespace. The holder owns
 * the three sockets, and its destructor closes them.
 */
#include "port_held_by_chance.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::test {
namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

PortHeldByChance::~PortHeldByChance()
{
    // Descriptors still at -1 are skipped, so a holder whose setup stopped part way closes only
    // what it opened.
    for (int fd : {m_accepted, m_client, m_listener}) {
        if (fd >= 0)
            ::close(fd);
    }
}

bool PortHeldByChance::holdHere(quint16 port)
{
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in server = loopback(0);
    socklen_t size = sizeof server;
    // Returning here leaves the descriptors opened so far to the destructor, which runs when the
    // caller drops the holder.
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 || ::listen(m_listener, 1) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&server), &size) != 0)
        return false;
    m_client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // With port 0 the kernel picks a free port for the client, and getsockname below reports it.
    sockaddr_in local = loopback(port);
    size = sizeof local;
    if (::bind(m_client, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        ::connect(m_client, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0 ||
        ::getsockname(m_client, reinterpret_cast<sockaddr*>(&local), &size) != 0)
        return false;
    // The bound port: the requested one, or the kernel's choice when 0 was asked for.
    m_port = ntohs(local.sin_port);
    m_accepted = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
    return m_accepted >= 0;
}

std::unique_ptr<PortHeldByChance> PortHeldByChance::hold(const NetworkNamespace& ns, quint16 port)
{
    std::unique_ptr<PortHeldByChance> holder(new PortHeldByChance);
    bool held = false;
    // Sockets keep the namespace they were made in.
    const bool entered = ns.runInside([&] { held = holder->holdHere(port); });
    // Either failure drops the holder, closing its sockets, and the caller gets null.
    return entered && held ? std::move(holder) : nullptr;
}

std::unique_ptr<PortHeldByChance> PortHeldByChance::holdFreePort()
{
    std::unique_ptr<PortHeldByChance> holder(new PortHeldByChance);
    return holder->holdHere(0) ? std::move(holder) : nullptr;
}

} // namespace lumivo::test
