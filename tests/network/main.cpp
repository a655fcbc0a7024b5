// The network tools' tests run in a network namespace of their own: the wake ports 7 and 9, the
// PJLink port and every 127.0.0.x address are theirs alone, and no packet can leave the machine.
#include <QGuiApplication>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool enterPrivateNetwork()
{
    if (::unshare(CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "network_tests: unshare(CLONE_NEWNET): %s (run as root)\n", std::strerror(errno));
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = fd >= 0 && ::ioctl(fd, SIOCGIFFLAGS, &request) == 0 && (request.ifr_flags |= IFF_UP) &&
                    ::ioctl(fd, SIOCSIFFLAGS, &request) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!up)
        std::fprintf(stderr, "network_tests: cannot bring up loopback: %s\n", std::strerror(errno));
    return up;
}

} // namespace

int main(int argc, char** argv)
{
    // Before any thread exists: threads started later share the namespace.
    if (!enterPrivateNetwork())
        return 1;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_MESSAGES", "ko_KR.UTF-8");
    qunsetenv("LC_ALL");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
