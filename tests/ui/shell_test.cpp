// Screen selection, window mode and the window calls of each mode, without a window manager.
#include "recording_window.h"
#include "test_support.h"
#include "ui/shell/shell_controller.h"

#include <gtest/gtest.h>

namespace lumivo::ui {
namespace {

using test::RecordingWindow;

// One row of the rule table holds the inputs and the screen and window mode expected for them. Its
// name is streamed into each failure so the broken row is named.
struct ShellCase {
    const char* name;
    ShellInputs in;
    ShellScreen screen;
    WinMode mode;
};

// Builds inputs from five flags, with `code` filling both of the first two fields, so no table row
// sets them apart.
ShellInputs inputs(bool code, bool consent, bool settings, bool home, bool control)
{
    return ShellInputs{code, code, consent, settings, home, control};
}

TEST(ShellRules, ScreenAndModeFollowTheFirstMatchingRule)
{
    // Each row sets flags that match more than one rule, so the expected result shows which rule
    // wins. Code wins over consent and settings (code screen, consent mode), consent wins over
    // settings, and settings win over control. Home asks for the settings window while still
    // showing the home screen. Only control alone gives the banner.
    const ShellCase cases[] = {
        {"idle", inputs(false, false, false, false, false), ShellScreen::home, WinMode::home},
        {"code beats consent", inputs(true, true, false, false, true), ShellScreen::code, WinMode::consent},
        {"code beats settings", inputs(true, false, true, true, false), ShellScreen::code, WinMode::consent},
        {"consent beats settings", inputs(false, true, true, false, false), ShellScreen::consent, WinMode::consent},
        {"consent during control", inputs(false, true, false, false, true), ShellScreen::consent, WinMode::consent},
        {"settings beat the banner", inputs(false, false, true, false, true), ShellScreen::settings, WinMode::settings},
        {"console from the tray during control", inputs(false, false, false, true, true), ShellScreen::home,
         WinMode::settings},
        {"console from the tray", inputs(false, false, false, true, false), ShellScreen::home, WinMode::settings},
        {"control", inputs(false, false, false, false, true), ShellScreen::banner, WinMode::banner},
    };
    for (const ShellCase& c : cases) {
        EXPECT_EQ(selectScreen(c.in), c.screen) << c.name;
        EXPECT_EQ(desiredMode(c.in), c.mode) << c.name;
    }
}

TEST(ShellController, EachModeRunsItsStepsInOrder)
{
    const QStringList fromHomeSaved = {"read bounds"};
    struct ModeCase {
        WinMode mode;
        QStringList steps;
    };
    // Each case starts from a fresh controller, so the steps are the whole sequence from home.
    // Only the banner turns noActivate on and takes no focus. It ends by reading the display and
    // spanning its width at a height of 46, here 0,0 1920x46. Consent and settings differ in
    // resizing, title bar and size, and both end with centre, show and focus.
    const ModeCase cases[] = {
        {WinMode::banner,
         {"noActivate on", "show", "read bounds", "alwaysOnTop on", "taskbar hidden", "not resizable",
          "title bar hidden", "read display", "bounds 0,0 1920x46"}},
        {WinMode::consent,
         {"noActivate off", "show", "read bounds", "alwaysOnTop on", "taskbar shown", "not resizable",
          "title bar hidden", "size 460x300", "centre", "show", "focus"}},
        {WinMode::settings,
         {"noActivate off", "show", "read bounds", "alwaysOnTop on", "taskbar shown", "resizable", "title bar normal",
          "size 900x760", "centre", "show", "focus"}},
    };
    for (const ModeCase& c : cases) {
        RecordingWindow window;
        ShellController shell(window);
        shell.applyMode(c.mode, false);
        EXPECT_EQ(window.steps, c.steps) << winModeName(c.mode).toStdString();
    }

    // Home from a fresh controller reads no bounds and restores none. It undoes the window flags,
    // hides, and turns noActivate off last.
    RecordingWindow window;
    ShellController shell(window);
    shell.applyMode(WinMode::home, false);
    EXPECT_EQ(window.steps, (QStringList{"alwaysOnTop off", "taskbar shown", "resizable", "title bar normal", "hide",
                                         "noActivate off"}));
}

TEST(ShellController, BoundsSavedOnLeavingHomeAreRestoredOnceOnReturn)
{
    RecordingWindow window;
    ShellController shell(window);
    const QRect userBounds = window.current;
    const ShellInputs control = inputs(false, false, false, false, true);
    const ShellInputs prompt = inputs(false, true, false, false, true);

    // Only the first step away from home reads the bounds; the banner and consent switches after
    // it keep what was saved.
    shell.onAgent(control, false); // home -> banner
    shell.onAgent(prompt, false);  // banner -> consent
    shell.onAgent(control, false); // consent -> banner
    EXPECT_EQ(window.steps.count("read bounds"), 1);
    ASSERT_TRUE(shell.savedBounds());
    EXPECT_EQ(*shell.savedBounds(), userBounds);

    // With the steps cleared, only the return to home is checked: the saved bounds are written
    // back exactly once, before the hide, and then forgotten.
    window.steps.clear();
    shell.onAgent(ShellInputs{}, false); // banner -> home
    const QString restore = QStringLiteral("bounds %1,%2 %3x%4")
                                .arg(userBounds.x())
                                .arg(userBounds.y())
                                .arg(userBounds.width())
                                .arg(userBounds.height());
    EXPECT_EQ(window.steps.count(restore), 1);
    EXPECT_LT(window.steps.indexOf(restore), window.steps.indexOf("hide"));
    EXPECT_FALSE(shell.savedBounds());
    EXPECT_EQ(window.current, userBounds);
}

TEST(ShellController, OnlyTheReturnFromSettingsKeepsTheWindowShown)
{
    struct ReturnCase {
        ShellInputs from;
        bool hides;
    };
    // Each case leaves home for one mode and comes back. Only the settings window stays shown,
    // while banner and consent end in a hide.
    const ReturnCase cases[] = {
        {inputs(false, false, true, false, false), false}, // settings
        {inputs(false, false, false, false, true), true},  // banner
        {inputs(false, true, false, false, false), true},  // consent
    };
    for (const ReturnCase& c : cases) {
        RecordingWindow window;
        ShellController shell(window);
        shell.onAgent(c.from, false);
        window.steps.clear();
        shell.onAgent(ShellInputs{}, false);
        EXPECT_EQ(window.steps.contains("hide"), c.hides) << winModeName(shell.previousMode()).toStdString();
    }
}

TEST(ShellController, MinimisingTheBannerMovesItToThePillAndBack)
{
    RecordingWindow window;
    ShellController shell(window);
    const ShellInputs control = inputs(false, false, false, false, true);
    // The banner takes the display's full width at a height of 46.
    shell.onAgent(control, false);
    EXPECT_EQ(window.current, QRect(0, 0, 1920, 46));

    window.steps.clear();
    // Minimising keeps the mode and only moves the window: 1920 - 230 = 1690 puts a 230x40 pill at
    // the right end of the top edge.
    shell.onAgent(control, true);
    EXPECT_EQ(window.steps, (QStringList{"read display", "bounds 1690,0 230x40"}));
    EXPECT_TRUE(shell.appliedMinimized());

    window.steps.clear();
    // The same inputs with the same minimised flag make no window call at all.
    shell.onAgent(control, true); // nothing changed
    EXPECT_TRUE(window.steps.isEmpty());

    shell.onAgent(control, false);
    EXPECT_EQ(window.current, QRect(0, 0, 1920, 46));
}

TEST(ShellController, TheBannerAndThePillSitOnThePrimaryDisplayWhereverItIs)
{
    // X11 places the primary monitor anywhere on the desktop, e.g. right of a 1280-wide one.
    RecordingWindow window;
    // With the primary display at x 1280, the banner starts there, and the pill's x is 1280 + 1920
    // - 230 = 2970.
    window.display = QRect(1280, 0, 1920, 1080);
    ShellController shell(window);
    const ShellInputs control = inputs(false, false, false, false, true);
    shell.onAgent(control, false);
    EXPECT_EQ(window.current, QRect(1280, 0, 1920, 46));
    shell.onAgent(control, true);
    EXPECT_EQ(window.current, QRect(2970, 0, 230, 40));

    // The banner follows the display's y as well as its width, so a display at 0,1024 1600 wide
    // gives 0,1024 1600x46.
    window.display = QRect(0, 1024, 1600, 900); // below another one
    shell.onAgent(control, false);
    EXPECT_EQ(window.current, QRect(0, 1024, 1600, 46));
}

TEST(ShellController, AFailingWindowCallEndsTheModeChangeQuietly)
{
    RecordingWindow window;
    // failAt makes that step fail. The recorded steps end with it, nothing after it runs, and
    // onAgent returns without throwing.
    window.failAt = QStringLiteral("alwaysOnTop on");
    ShellController shell(window);
    EXPECT_NO_THROW(shell.onAgent(inputs(false, true, false, false, false), false));
    EXPECT_EQ(window.steps, (QStringList{"noActivate off", "show", "read bounds", "alwaysOnTop on"}));
    // The controller still counts the requested mode as reached, though its later steps never ran.
    EXPECT_EQ(shell.mode(), WinMode::consent);

    // A failing display read leaves the banner where it was.
    RecordingWindow banner;
    banner.failAt = QStringLiteral("read display");
    ShellController bannerShell(banner);
    EXPECT_NO_THROW(bannerShell.onAgent(inputs(false, false, false, false, true), false));
    // No bounds step follows the failed read, so the banner keeps its earlier position.
    EXPECT_EQ(banner.steps.last(), QStringLiteral("read display"));
}

} // namespace
} // namespace lumivo::ui
