// One application for every test: the agent's code needs a running Qt application and event loop.
#include "test_support.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    // Without a display the tests still get a working GUI application.
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The tests read the agent's messages in their Korean source form, so they run as a Korean-speaking
    // user: the agent takes its language from the system locale when none is configured. Only the
    // message language is set; host processes started by the tests inherit it.
    qputenv("LC_MESSAGES", "ko_KR.UTF-8");
    qunsetenv("LC_ALL");
    // A health report would start a router diagnosis against the machine's real network.
    lumivo::test::refuseRouterDiagnoses();
    ::testing::InitGoogleTest(&argc, argv);
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
