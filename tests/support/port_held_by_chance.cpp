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
    for (int fd : {m_accepted, m_client, m_listener}) {
        if (fd >= 0)
            ::close(fd);
    }
}

std::unique_ptr<PortHeldByChance> PortHeldByChance::hold(const NetworkNamespace& ns, quint16 port)
{
    std::unique_ptr<PortHeldByChance> holder(new PortHeldByChance);
    bool held = false;
    // Sockets keep the namespace they were made in.
    const bool entered = ns.runInside([&] {
        holder->m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in server = loopback(0);
        socklen_t size = sizeof server;
        if (::bind(holder->m_listener, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0 ||
            ::listen(holder->m_listener, 1) != 0 ||
            ::getsockname(holder->m_listener, reinterpret_cast<sockaddr*>(&server), &size) != 0)
            return;
        holder->m_client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in local = loopback(port);
        if (::bind(holder->m_client, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
            ::connect(holder->m_client, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
            return;
        holder->m_accepted = ::accept4(holder->m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        held = holder->m_accepted >= 0;
    });
    return entered && held ? std::move(holder) : nullptr;
}

} // namespace lumivo::test
