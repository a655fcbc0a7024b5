// The privacy banner on a real X window during control: it stays on screen whatever happens to the
// window, and it sits on the primary monitor wherever that monitor is on the desktop.
#include "remote/control_gate.h"
#include "ui_display.h"
#include "ui_harness.h"
#include "x_client.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QScreen>
#include <functional>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

std::string rectText(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()).toStdString();
}

bool showsTheBar(UiHarness& h, const QRect& bar)
{
    return h.model().screen() == QStringLiteral("banner") && h.window()->isVisible() && h.window()->isExposed() &&
           h.window()->windowState() != Qt::WindowMinimized && h.window()->geometry() == bar;
}

TEST(BannerWindow, WhateverTakesTheWindowAwayDuringControlTheBannerComesBack)
{
    XClient x(uiXServer().display());
    struct CloseCase {
        const char* name;
        std::function<void(UiHarness&)> close;
        bool endsTheConsole; // a minimised console is still open
    };
    const CloseCase cases[] = {
        // A window manager turns the title-bar button and Alt+F4 into this one message.
        {"the window manager's delete request (title-bar button, Alt+F4)",
         [&x](UiHarness& h) { x.requestClose(h.window()->winId()); }, true},
        {"the window's own close", [](UiHarness& h) { h.window()->close(); }, true},
        {"a hide by anyone else", [](UiHarness& h) { h.window()->hide(); }, true},
        {"a minimise", [](UiHarness& h) { h.window()->showMinimized(); }, false},
    };
    for (const CloseCase& c : cases) {
        SCOPED_TRACE(c.name);
        UiHarness h;
        ASSERT_TRUE(h.mount());
        h.agent->gate().setRtcConnected(true);
        ASSERT_TRUE(h.waitForFrame());
        const QRect bar(0, 0, 1920, 46);
        ASSERT_TRUE(showsTheBar(h, bar));

        if (c.endsTheConsole) {
            // A technician starts the agent again during the session: the console opens.
            h.agent->openHomeWindow();
            ASSERT_TRUE(h.waitForFrame());
            ASSERT_EQ(h.window()->size(), QSize(900, 760));

            c.close(h);
            EXPECT_TRUE(waitUntil([&] { return showsTheBar(h, bar); }))
                << h.model().screen().toStdString() << " visible " << h.window()->isVisible() << " exposed "
                << h.window()->isExposed() << " " << rectText(h.window()->geometry());
            EXPECT_FALSE(h.agent->homeWindowOpen());
            x.sync();
            EXPECT_TRUE(waitUntil([&x] { return x.viewableWindows() == 1; })); // mapped, as the server sees it
        }

        // The banner itself cannot be closed away while control lasts.
        c.close(h);
        EXPECT_TRUE(waitUntil([&] { return showsTheBar(h, bar); }));

        // Once control ends, a close hides the window and it stays hidden.
        h.agent->gate().setRtcConnected(false);
        h.agent->gate().endRemoteSession();
        EXPECT_TRUE(waitUntil([&] { return !h.window()->isVisible(); }));
        h.agent->openHomeWindow();
        ASSERT_TRUE(h.waitForFrame());
        x.requestClose(h.window()->winId());
        EXPECT_TRUE(waitUntil([&] { return !h.window()->isVisible(); }));
        EXPECT_FALSE(h.agent->homeWindowOpen());
    }
}

TEST(BannerWindow, TheBarAndThePillSitOnThePrimaryMonitorRightOfAnother)
{
    // A 640-wide monitor at the desktop's origin and the primary one right of it, 1200 wide.
    uiXServer().setMonitors({{"SIDE", 0, 0, 640, 1080, false}, {"MAIN", 640, 0, 1200, 1080, true}});
    const auto restore = qScopeGuard([] {
        uiXServer().setMonitors({});
        waitUntil([] { return QGuiApplication::primaryScreen()->geometry() == QRect(0, 0, 1920, 1080); });
    });
    ASSERT_TRUE(waitUntil([] {
        return QGuiApplication::primaryScreen()->geometry() == QRect(640, 0, 1200, 1080);
    })) << "Qt did not see the monitors";

    UiHarness h;
    ASSERT_TRUE(h.mount());
    h.agent->gate().setRtcConnected(true);
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_TRUE(waitUntil([&] { return showsTheBar(h, QRect(640, 0, 1200, 46)); })) << rectText(h.window()->geometry());

    h.model().toggleBannerMinimized();
    EXPECT_TRUE(waitUntil([&] { return showsTheBar(h, QRect(1610, 0, 230, 40)); })) << rectText(h.window()->geometry());
    h.agent->gate().setRtcConnected(false);
}

} // namespace
} // namespace lumivo::test
