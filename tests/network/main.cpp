// The network tools' tests run in a network namespace of their own: the wake ports 7 and 9, the
// PJLink port and every 127.0.0.x address are theirs alone, and no packet can leave the machine.
#include "private_network.h"

#include <QGuiApplication>
#include <cstdio>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    std::string error;
    if (!lumivo::test::enterPrivateNetwork(error)) {
        std::fprintf(stderr, "network_tests: %s\n", error.c_str());
        return 1;
    }
    // As the other test binaries: no display needed, the agent's messages in their Korean form.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LC_MESSAGES", "ko_KR.UTF-8");
    qunsetenv("LC_ALL");
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
