// The screens on a real window: what the shell shows for the agent's state, the window events,
// the language rebuild, and long texts that must not break the layout.
#include "remote/control_gate.h"
#include "recording_platform.h"
#include "server/pairing.h"
#include "ui_harness.h"

#include <QQmlProperty>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace lumivo::test {
namespace {

using namespace std::chrono_literals;

// Returns the screen name the view model reports, compared below with names such as "consent",
// "banner", "home" and "settings".
QString screenOf(UiHarness& h)
{
    return h.model().screen();
}

TEST(Screens, LongTextsAreElidedOnOneLine)
{
    // A 300-character device id is spliced into the JSON config, and a 2000-character history
    // entry is added before mounting, so the console's first layout already holds both.
    UiHarness h(QByteArray(R"({"CMS_AGENT_LANG": "ko", "CMS_AGENT_DEVICE_ID": ")") + QByteArray(300, 'X') +
                R"(", "CMS_AGENT_TOKEN": "t", "CMS_AGENT_RELAY_ENABLED": "0"})");
    h.agent->addHistory(QString(2000, QLatin1Char('m')));
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());

    QQuickItem* id = h.item("deviceIdText");
    ASSERT_TRUE(id);
    // The id must stay within 240 wide and on one line, with truncated set: it is elided, not
    // wrapped or widened.
    EXPECT_LE(id->width(), 240);
    EXPECT_LE(id->property("paintedWidth").toReal(), 240);
    EXPECT_EQ(id->property("lineCount").toInt(), 1);
    EXPECT_TRUE(id->property("truncated").toBool());

    // A very long history message wraps inside its box instead of widening it.
    QQuickItem* list = h.item("recentHistory");
    QQuickItem* message = h.item("historyMessage");
    ASSERT_TRUE(list && message);
    EXPECT_LE(message->width(), list->width());

    // The banner: a long notice stays one line in the 46-point bar.
    h.agent->onWindowHidden();
    h.agent->gate().setRtcConnected(true);
    h.agent->gate().showBannerNotice(QStringLiteral("파일 수신: ") + QString(400, QLatin1Char('f')));
    ASSERT_EQ(screenOf(h), QStringLiteral("banner"));
    ASSERT_TRUE(h.waitForFrame());
    QQuickItem* text = h.item("bannerText");
    ASSERT_TRUE(text);
    EXPECT_EQ(text->property("lineCount").toInt(), 1);
    EXPECT_TRUE(text->property("truncated").toBool());
    EXPECT_LE(text->property("paintedWidth").toReal(), text->width());
    // The banner window itself stays 46 tall even though the notice is far wider than the display.
    EXPECT_EQ(h.window()->height(), 46);

    // The consent prompt: a long requester name is cut too.
    h.agent->gate().setRtcConnected(false);
    // Control is ended and a config that requires consent is written and reloaded, so the next
    // control request raises the consent prompt.
    h.agent->gate().endRemoteSession();
    AgentConfig config;
    h.home.writeConfig(R"({"CMS_AGENT_LANG": "ko", "CMS_AGENT_CONSENT_REQUIRED": "1"})");
    h.agent->reloadConfig();
    auto asking = h.agent->gate().ensureControlAllowed(QString(300, QLatin1Char('R')));
    ASSERT_TRUE(waitUntil([&h] { return screenOf(h) == QStringLiteral("consent"); }));
    ASSERT_TRUE(h.waitForFrame());
    QQuickItem* requester = h.item("requesterText");
    ASSERT_TRUE(requester);
    EXPECT_EQ(requester->property("lineCount").toInt(), 1);
    EXPECT_LE(requester->property("paintedWidth").toReal(), requester->width());
    // A 300-character requester name leaves the consent window at its fixed 460x300.
    EXPECT_EQ(h.window()->size(), QSize(460, 300));
    h.model().respondConsent(false);
    // Refusing resolves the awaited request to false.
    EXPECT_FALSE(run(std::move(asking)));
}

TEST(Screens, WithoutATrayTheSceneLoadsOnlyWhenAPromptNeedsTheWindow)
{
    UiHarness h(R"({"CMS_AGENT_LANG": "ko", "CMS_AGENT_CONSENT_REQUIRED": "1", "CMS_AGENT_RELAY_ENABLED": "0"})");
    // With no tray the window is built only on demand, so a history change that keeps it hidden
    // must leave h.window() null.
    h.ui->mountWhenNeeded(); // a bare X server shows no tray
    h.agent->addHistory(QStringLiteral("changes that keep the window hidden load nothing"));
    EXPECT_EQ(h.window(), nullptr);

    // The control request alone builds the scene. waitForFrame succeeding means the new window was
    // actually drawn.
    auto asking = h.agent->gate().ensureControlAllowed(QStringLiteral("operator"));
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_TRUE(h.window()->isVisible());
    EXPECT_EQ(screenOf(h), QStringLiteral("consent"));
    EXPECT_EQ(h.window()->size(), QSize(460, 300));
    h.model().respondConsent(false);
    EXPECT_FALSE(run(std::move(asking)));
    // After the refusal nothing needs the window any more, so it hides again.
    EXPECT_TRUE(waitUntil([&h] { return !h.window()->isVisible(); }));
}

TEST(Screens, TheSameLanguageKeepsTheScreensAndAnotherRebuildsThem)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    QObject* loader = h.find(QStringLiteral("shellLoader"));
    ASSERT_TRUE(loader);
    QObject* before = loader->property("item").value<QObject*>();
    const QString koreanTitle = h.window()->title();
    EXPECT_EQ(koreanTitle, QStringLiteral("루미보 에이전트"));

    // Setting the same language again must keep the loader's item pointer, meaning no rebuild
    // happened.
    I18n::instance().initFrom(QStringLiteral("ko")); // a restart sets the same language again
    EXPECT_EQ(loader->property("item").value<QObject*>(), before);

    // A different language replaces the loaded item and retitles the window. Switching back to
    // Korean restores the first title.
    I18n::instance().setLang(AppLang::en);
    EXPECT_NE(loader->property("item").value<QObject*>(), before);
    EXPECT_EQ(h.window()->title(), QStringLiteral("Lumivo Agent"));
    I18n::instance().setLang(AppLang::ko);
    EXPECT_EQ(h.window()->title(), koreanTitle);
}

TEST(Screens, HidingTheWindowEndsTheConsoleRequest)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    EXPECT_FALSE(h.window()->isVisible()); // the host starts hidden

    h.agent->openSettings();
    ASSERT_TRUE(h.waitForFrame());
    EXPECT_EQ(screenOf(h), QStringLiteral("settings"));
    // The settings screen resizes the window to 900x760.
    EXPECT_EQ(h.window()->size(), QSize(900, 760));

    h.window()->hide(); // the user or the window manager
    // Hiding through the window itself, not through the agent, still clears settingsOpen and
    // returns the model to the home screen.
    EXPECT_FALSE(h.agent->settingsOpen());
    EXPECT_EQ(screenOf(h), QStringLiteral("home"));
    EXPECT_FALSE(h.window()->isVisible());
}

TEST(Screens, TheLiveDotPulsesOnlyWhileItsWindowIsShown)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    h.agent->gate().setRtcConnected(true);
    ASSERT_TRUE(h.waitForFrame());
    ASSERT_EQ(screenOf(h), QStringLiteral("banner"));
    // The banner spans the full 1920-wide display at the top, 46 tall.
    EXPECT_EQ(h.window()->geometry(), QRect(0, 0, 1920, 46));

    QList<QQuickItem*> dots;
    // Walks the whole item tree and keeps every item that has an "animating" property.
    // std::function is needed so the lambda can call itself.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->property("animating").isValid())
            dots << item;
        for (QQuickItem* child : item->childItems())
            collect(child);
    };
    collect(h.window()->contentItem());
    ASSERT_FALSE(dots.isEmpty());
    auto pulsing = [&dots] {
        return std::any_of(dots.begin(), dots.end(), [](QQuickItem* d) { return d->property("animating").toBool(); });
    };
    EXPECT_TRUE(pulsing());

    h.window()->hide();
    // Hiding the window must stop every dot's animation, not only the visible ones.
    EXPECT_FALSE(pulsing());

    // Minimising moves the banner to the top-right corner: x = 1920 - 230 = 1690, size 230x40.
    // Control is then ended so the agent is left idle.
    h.model().toggleBannerMinimized();
    EXPECT_EQ(h.window()->geometry(), QRect(1690, 0, 230, 40));
    h.agent->gate().setRtcConnected(false);
}

TEST(Screens, ConsoleShowsOnlyWhatApplies)
{
    UiHarness h;
    // With every permission granted, sleep already disabled, a wireless link and an empty history,
    // the permissions panel and wolButton are hidden and both history buttons are disabled.
    h.model().setStateOverride([](ui::UiState& s) {
        s.accessibilityTrusted = true;
        s.screenRecordingGranted = true;
        s.sleepDisabled = true;
        s.linkType = QStringLiteral("wireless");
    });
    h.agent->clearHistory();
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    EXPECT_FALSE(h.item("permissionsPanel")->isVisible());
    EXPECT_FALSE(h.item("wolButton")->isVisible());
    EXPECT_FALSE(h.item("copyHistoryButton")->isEnabled());
    EXPECT_FALSE(h.item("clearHistoryButton")->isEnabled());

    // sleepDisabled becomes nullopt and the link wired. Adding one history entry then shows the
    // panel with only its sleep row, shows wolButton and enables clearing.
    h.model().setStateOverride([](ui::UiState& s) {
        s.sleepDisabled = std::nullopt;
        s.linkType = QStringLiteral("wired");
    });
    h.agent->addHistory(QStringLiteral("one"));
    EXPECT_TRUE(h.item("permissionsPanel")->isVisible());
    EXPECT_FALSE(h.item("accessibilityRow")->isVisible());
    EXPECT_TRUE(h.item("sleepRow")->isVisible());
    EXPECT_TRUE(h.item("wolButton")->isVisible());
    EXPECT_TRUE(h.item("clearHistoryButton")->isEnabled());

    // Clearing asks nothing.
    QMetaObject::invokeMethod(h.item("clearHistoryButton"), "clicked");
    EXPECT_TRUE(h.agent->history().isEmpty());
}

TEST(Screens, TheInstallCodeFieldKeepsUpperCaseLettersAndDigits)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    QQuickItem* field = h.item("installCodeField");
    ASSERT_TRUE(field);
    field->forceActiveFocus();
    // Each character is sent as its own key click. Only letters and digits are kept, upper-cased:
    // a, b, 1, 2, c gives "AB12C", with the cursor at the end, position 5.
    for (const char c : std::string("ab-1 2c"))
        QTest::keyClick(h.window(), c);
    EXPECT_EQ(field->property("text").toString(), QStringLiteral("AB12C"));
    EXPECT_EQ(field->property("cursorPosition").toInt(), 5);
}

TEST(Screens, ANarrowWindowScrollsTheConsoleSideways)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    // At 380 wide the page follows the window but its content stays 390 wide, so 10 pixels are
    // scrolled sideways.
    h.window()->resize(380, 700);
    ASSERT_TRUE(waitUntil([&h] { return h.window()->width() == 380; }));
    QQuickItem* page = h.item("consolePage");
    ASSERT_TRUE(page);
    EXPECT_TRUE(waitUntil([page] { return page->width() == 380; }));
    EXPECT_EQ(page->property("contentWidth").toReal(), 390);
    QObject* bar = h.find(QStringLiteral("horizontalScrollBar"));
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->property("policy").toInt(), 2); // ScrollBar.AlwaysOn

    // The device id keeps a line of its own, whole; the title bar's buttons stay inside the page;
    // the device name's hint shows whole in every language.
    ASSERT_TRUE(h.waitForFrame());
    QQuickItem* id = h.item("deviceIdText");
    ASSERT_TRUE(id);
    EXPECT_FALSE(id->property("truncated").toBool());
    EXPECT_GT(id->width(), 100);
    QQuickItem* refresh = h.item("refreshButton");
    ASSERT_TRUE(refresh);
    // The refresh button's right edge, mapped into page coordinates, must not pass the 380-pixel
    // window width.
    EXPECT_LE(refresh->mapToItem(page, QPointF(refresh->width(), 0)).x(), 380);
    QQuickItem* name = h.item("deviceNameField");
    ASSERT_TRUE(name);
    QQuickItem* hint = qobject_cast<QQuickItem*>(findNamed(name, QStringLiteral("fieldHint")));
    ASSERT_TRUE(hint);
    for (const AppLang lang : kAllLangs) {
        I18n::instance().setLang(lang);
        ASSERT_TRUE(h.waitForFrame());
        // Deferred deletes are flushed so the previous language's screens are gone before h.item
        // looks up the rebuilt field.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the screens before
        name = h.item("deviceNameField");
        // The field is emptied so the hint is checked on a blank field in each language.
        name->setProperty("text", QString());
        hint = qobject_cast<QQuickItem*>(findNamed(name, QStringLiteral("fieldHint")));
        ASSERT_TRUE(hint);
        EXPECT_FALSE(hint->property("truncated").toBool()) << langCode(lang).toStdString();
        EXPECT_TRUE(hint->isVisible());
    }
    // I18n::instance() is shared across tests, so Korean is restored here.
    I18n::instance().setLang(AppLang::ko);
}

TEST(Screens, ASleepSwitchFailureNamesTheMissingToolWithoutTheErrorKind)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    ASSERT_TRUE(h.showConsole());
    // No sleep target masked yet, and no pkexec on PATH.
    QTemporaryDir units, emptyPath;
    RecordingPlatform platform;
    platform.setSystemdRoot(units.path());
    ScopedEnv path("PATH", emptyPath.path().toUtf8());

    ui::ConsoleModel console;
    console.setAgent(&h.model());
    QString shown;
    // Only the text of the last message signal is kept. The wait below ends as soon as one
    // arrives.
    QObject::connect(&console, &ui::ConsoleModel::message, [&shown](const QString& text) { shown = text; });
    console.disableSleep();
    ASSERT_TRUE(waitUntil([&shown] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown, QStringLiteral("잠자기 해제 실패: pkexec 실행 실패"));
    EXPECT_EQ(h.agent->history().first().message, shown); // newest first
}

TEST(Screens, TwoQuickPairingRequestsStartOnePairing)
{
    UiHarness h;
    ASSERT_TRUE(h.mount());
    ui::ConsoleModel console;
    console.setAgent(&h.model());
    // The same code is sent twice in a row, and the model must report pairing in progress after
    // both calls.
    console.pair(QStringLiteral("ABC123"), QString());
    console.pair(QStringLiteral("ABC123"), QString());
    EXPECT_TRUE(console.pairing());
    ASSERT_TRUE(waitUntil([&console] { return !console.pairing(); }, 15s));
    int failures = 0;
    for (const AgentHistoryEntry& e : h.agent->history())
        failures += e.message.startsWith(lumivo::tr("페어링 실패: {0}", QString()).section(QLatin1Char(':'), 0, 0));
    EXPECT_EQ(failures, 1);
}

} // namespace
} // namespace lumivo::test
