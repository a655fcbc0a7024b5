// The on-site scene is given back once the window has been hidden and unneeded for the release
// delay (run on the agent clock, scaled down here), never while something needs the window, and
// built again showing the same state when the window is next needed.
#include "base/clock.h"
#include "base/delays.h"
#include "remote/control_gate.h"
#include "ui_harness.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>
#include <optional>

namespace lumivo::test {
namespace {

using namespace std::chrono_literals;

const QByteArray kPromptingConfig = R"({
  "CMS_AGENT_API_URL": "http://127.0.0.1:9",
  "CMS_AGENT_DEVICE_ID": "kiosk-hall-a-01",
  "CMS_AGENT_TOKEN": "secret",
  "CMS_AGENT_LANG": "ko",
  "CMS_AGENT_RELAY_ENABLED": "0",
  "CMS_AGENT_CONSENT_REQUIRED": "1",
  "CMS_AGENT_CODE_REQUIRED": "1"
})";

// The release delay runs at a thousandth of its length: 120 ms.
constexpr double kDelayScale = 0.001;

class SceneRelease : public ::testing::Test {
protected:
    void SetUp() override
    {
        AgentClock::instance().setDelayScale(kDelayScale);
        h.ui->mountWhenNeeded(); // a bare X server shows no tray
    }
    void TearDown() override { AgentClock::instance().reset(); }

    QCoro::Task<bool> askConsent() { return h.agent->gate().ensureControlAllowed(QStringLiteral("operator")); }
    bool promptShown()
    {
        return h.ui->sceneLoaded() && h.model().screen() == u"consent" && h.window()->isVisible() && h.waitForFrame();
    }
    bool released()
    {
        return waitUntil([this] { return !h.ui->sceneLoaded(); });
    }

    UiHarness h{kPromptingConfig};
};

TEST_F(SceneRelease, TheHiddenPeriodOnTheAgentClockReleasesTheSceneAndAPromptBuildsItAgain)
{
    EXPECT_FALSE(h.ui->sceneLoaded());
    auto asking = askConsent();
    ASSERT_TRUE(promptShown());
    EXPECT_FALSE(h.ui->releaseScheduled());

    // Seen as the window hides: on a slow machine the release may be over before the answer is.
    QPointer<QQuickWindow> window = h.window();
    bool scheduledWhenHidden = false;
    QObject::connect(window, &QWindow::visibleChanged, window, [this, &scheduledWhenHidden](bool visible) {
        if (!visible)
            scheduledWhenHidden = h.ui->releaseScheduled();
    });
    QElapsedTimer hidden;
    h.model().respondConsent(false);
    hidden.start();
    EXPECT_FALSE(run(std::move(asking)));
    ASSERT_TRUE(waitUntil([&window] { return !window || !window->isVisible(); }));
    EXPECT_TRUE(scheduledWhenHidden);
    ASSERT_TRUE(released());
    EXPECT_GE(hidden.elapsed(), AgentClock::instance().scaled(delays::sceneRelease).count());
    EXPECT_EQ(h.window(), nullptr);

    // The next request builds the scene again and shows the prompt in its own window.
    auto again = askConsent();
    ASSERT_TRUE(promptShown());
    EXPECT_EQ(h.window()->size(), QSize(460, 300));
    QObject* requester = h.find(QStringLiteral("requesterText"));
    ASSERT_TRUE(requester);
    EXPECT_EQ(requester->property("text").toString(), QStringLiteral("operator"));
    h.model().respondConsent(false);
    EXPECT_FALSE(run(std::move(again)));
    EXPECT_TRUE(released());
}

struct NeedCase {
    const char* name;
    ui::SceneNeed need;
    std::function<void(UiHarness&)> begin;
    std::function<void(UiHarness&)> end;
};

TEST_F(SceneRelease, NothingIsReleasedWhileTheWindowIsNeeded)
{
    std::optional<QCoro::Task<bool>> consent;
    std::optional<QCoro::Task<>> siteCode;
    auto hideWindow = [](UiHarness& h) { h.window()->hide(); };
    auto startControl = [](UiHarness& h) { h.agent->gate().setRtcConnected(true); };
    // The controller leaves and its last activity ages past the active window.
    auto endControl = [](UiHarness& h) {
        h.agent->gate().setRtcConnected(false);
        AgentClock::instance().advance(std::chrono::seconds(gatetimes::activeWindowSeconds + 1));
        ASSERT_TRUE(waitUntil([&h] { return !h.model().state().shell.controlActive; }));
    };
    const NeedCase cases[] = {
        {"consent prompt", ui::SceneNeed::windowShown,
         [&](UiHarness& h) { consent.emplace(h.agent->gate().ensureControlAllowed(QStringLiteral("operator"))); },
         [&](UiHarness& h) {
             h.model().respondConsent(false);
             EXPECT_FALSE(run(std::move(*consent)));
         }},
        {"site code prompt", ui::SceneNeed::windowShown,
         [&](UiHarness& h) { siteCode.emplace(h.agent->gate().ensureSiteCodeAllowed(Json::object())); },
         [&](UiHarness& h) {
             EXPECT_THROW(run(std::move(*siteCode)), std::exception);
             h.agent->gate().clearSiteCodePrompt();
         }},
        {"remote banner", ui::SceneNeed::windowShown, startControl, endControl},
        {"banner hidden by the user during control", ui::SceneNeed::remoteControl,
         [&](UiHarness& h) {
             startControl(h);
             ASSERT_TRUE(h.waitForFrame());
             hideWindow(h);
         },
         endControl},
        {"settings page", ui::SceneNeed::windowShown, [](UiHarness& h) { h.agent->openSettings(); }, hideWindow},
        {"console from the tray", ui::SceneNeed::windowShown, [](UiHarness& h) { h.agent->openHomeWindow(); },
         hideWindow},
        {"console left open after the settings page", ui::SceneNeed::windowShown,
         [](UiHarness& h) {
             h.agent->openSettings();
             ASSERT_TRUE(h.waitForFrame());
             h.agent->closeSettings();
         },
         hideWindow},
    };
    for (const NeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        c.begin(h);
        ASSERT_TRUE(waitUntil([this] { return h.window() && h.ui->sceneLoaded(); }));
        QPointer<QQuickWindow> window = h.window();
        EXPECT_EQ(h.ui->sceneNeed(), c.need) << ui::sceneNeedName(h.ui->sceneNeed()).toStdString();
        EXPECT_FALSE(h.ui->releaseScheduled());
        // Even a release that came due anyway leaves the scene alone.
        EXPECT_FALSE(h.ui->releaseScene());
        EXPECT_TRUE(window);

        c.end(h);
        EXPECT_EQ(h.ui->sceneNeed(), ui::SceneNeed::none) << ui::sceneNeedName(h.ui->sceneNeed()).toStdString();
        EXPECT_TRUE(released());
    }
}

// A consent request that lands as the release runs: either the release is called off, or the
// scene comes down and is built again at once; the prompt is shown either way.
TEST_F(SceneRelease, AConsentRequestRacingTheReleaseIsShown)
{
    struct RaceCase {
        const char* name;
        bool queued; // lands on the next turn of the loop, after the teardown
        bool sceneKept;
    };
    const RaceCase cases[] = {
        {"as the release begins", false, true},
        {"while the scene comes down", true, false},
    };
    for (const RaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Build the scene and let it go idle.
        h.agent->openHomeWindow();
        ASSERT_TRUE(h.waitForFrame());
        QPointer<QQuickWindow> before = h.window();
        std::optional<QCoro::Task<bool>> asking;
        auto request = [&] { asking.emplace(askConsent()); };
        const auto hook = QObject::connect(h.ui.get(), &ui::AgentUi::sceneReleasing, h.ui.get(), [&] {
            if (c.queued)
                QTimer::singleShot(0, h.ui.get(), request);
            else
                request();
        });
        h.window()->hide();
        ASSERT_TRUE(waitUntil([&] { return asking.has_value(); }));
        QObject::disconnect(hook);

        EXPECT_TRUE(promptShown());
        EXPECT_EQ(static_cast<bool>(before), c.sceneKept);
        EXPECT_EQ(h.window() == before, c.sceneKept);
        EXPECT_EQ(h.window()->size(), QSize(460, 300));
        h.model().respondConsent(false);
        EXPECT_FALSE(run(std::move(*asking)));
    }
}

// Every named item of the shown screen with what it shows.
QStringList shownState(QQuickItem* item, const QString& path = {})
{
    QStringList out;
    const QString here = item->objectName().isEmpty() ? path : path + "/" + item->objectName();
    if (!item->objectName().isEmpty()) {
        QStringList values;
        for (const char* property : {"text", "checked", "enabled", "visible", "count"}) {
            const QVariant value = item->property(property);
            if (value.isValid())
                values << QStringLiteral("%1=%2").arg(QLatin1String(property), value.toString());
        }
        out << here + " " + values.join(' ');
    }
    for (QQuickItem* child : item->childItems())
        out << shownState(child, here);
    return out;
}

TEST_F(SceneRelease, ARebuiltConsoleShowsTheSameState)
{
    ASSERT_EQ(h.model().setConsentRequired(false), QString());
    ASSERT_EQ(h.model().setCodeRequired(true), QString());
    for (const char* line : {"원격 활동 감지: relay", "페어링되었습니다.", "업데이트 확인"})
        h.agent->addHistory(QString::fromUtf8(line));

    ASSERT_TRUE(h.showConsole());
    const QStringList before = shownState(h.window()->contentItem());
    ASSERT_TRUE(before.filter(QStringLiteral("deviceIdText")).join("").contains(QStringLiteral("kiosk-hall-a-01")));
    ASSERT_EQ(before.filter(QStringLiteral("historyMessage")).size(), 3);
    ASSERT_EQ(before.filter(QRegularExpression(QStringLiteral("Toggle/switch"))).size(), 2);

    h.window()->hide();
    ASSERT_TRUE(released());
    ASSERT_TRUE(h.showConsole());
    EXPECT_EQ(shownState(h.window()->contentItem()), before);
}

// Once the released scene's memory has gone back (the font cache emptied, the library and font
// pages taken out of the process), the rebuilt console is drawn pixel for pixel as before: the
// pages came back from the file cache and the fonts were loaded again.
TEST_F(SceneRelease, TheConsoleIsDrawnAlikeAfterTheSceneMemoryWentBack)
{
    h.agent->addHistory(QString::fromUtf8("페어링되었습니다."));
    ASSERT_TRUE(h.showConsole());
    const QImage before = h.window()->grabWindow();
    bool returned = false;
    QObject::connect(h.ui.get(), &ui::AgentUi::sceneMemoryReturned, h.ui.get(), [&returned] { returned = true; });

    h.window()->hide();
    ASSERT_TRUE(released());
    ASSERT_TRUE(waitUntil([&returned] { return returned; }));
    ASSERT_TRUE(h.showConsole());
    EXPECT_EQ(h.window()->grabWindow(), before);
}

// Where the desktop shows status-area icons, the tray icon sits on an engine of its own: the scene
// behind the window is released under it, and the icon's "open window" builds the scene again.
TEST(SceneReleaseWithTray, TheTrayIconStaysWhileTheSceneIsReleased)
{
    AgentClock::instance().setDelayScale(kDelayScale);
    UiHarness h;
    h.ui->mountWhenNeeded(true);
    EXPECT_TRUE(h.ui->trayLoaded());
    EXPECT_FALSE(h.ui->sceneLoaded());

    for (int opening = 0; opening < 2; ++opening) {
        SCOPED_TRACE(opening);
        h.model().sendTrayEvent(ui::AgentViewModel::TrayOpenWindow);
        ASSERT_TRUE(waitUntil([&h] { return h.ui->sceneLoaded() && h.window()->isVisible(); }));
        ASSERT_TRUE(h.waitForFrame());
        EXPECT_EQ(h.model().screen(), QStringLiteral("home"));
        h.window()->hide();
        ASSERT_TRUE(waitUntil([&h] { return !h.ui->sceneLoaded(); }));
        EXPECT_TRUE(h.ui->trayLoaded());
    }
    AgentClock::instance().reset();
}

} // namespace
} // namespace lumivo::test
