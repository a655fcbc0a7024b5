// The user-interface tests run against a private X server, so Qt Quick draws into a real X window
// with the renderer the agent chooses, the way it does on a desktop.
#include "test_support.h"
#include "ui/app/agent_ui.h"
#include "process_state.h"
#include "ui_display.h"
#include "xvfb.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {
Xvfb* g_server = nullptr;
} // namespace

Xvfb& uiXServer()
{
    return *g_server;
}
} // namespace lumivo::test

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    lumivo::test::scopeProcessStatePerTest();
    lumivo::test::Xvfb xvfb;
    lumivo::test::g_server = &xvfb;
    lumivo::test::ScopedDisplayVariable display(xvfb.display());
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QGuiApplication::setQuitOnLastWindowClosed(false);
    lumivo::ui::prepareQuickStyle();
    // A router panel with no cached record diagnoses at once; never the machine's real network.
    lumivo::test::refuseRouterDiagnoses();
    return RUN_ALL_TESTS();
}
