/*
 * Moves the calling thread into a new network namespace with unshare, then raises its loopback
 * through interface-flag ioctls on a datagram socket. Each failing step returns false, with the
 * system error text in error.
 */
#include "private_network.h"

#include <cerrno>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::test {

bool enterPrivateNetwork(std::string& error)
{
    if (::unshare(CLONE_NEWNET) != 0) {
        error = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno) + " (run as root)";
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        return false;
    }
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    // The flags are read first so that setting IFF_UP keeps the other flags as they were.
    bool up = ::ioctl(fd, SIOCGIFFLAGS, &request) == 0;
    if (up) {
        request.ifr_flags |= IFF_UP;
        up = ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    }
    if (!up)
        error = std::string("cannot bring up loopback: ") + std::strerror(errno);
    ::close(fd);
    return up;
}

} // namespace lumivo::test
