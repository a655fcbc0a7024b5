#pragma once
// Which screen the one window shows and in which mode it stands, decided from the agent's state
// alone so both rules can be checked without a window.
#include <QString>

namespace lumivo::ui {

// The window's modes, in this order.
enum class WinMode { home, banner, consent, settings };

// What the window shows.
enum class ShellScreen { home, settings, banner, consent, code };

QString winModeName(WinMode mode);
QString shellScreenName(ShellScreen screen);

// The agent state both rules read.
struct ShellInputs {
    bool codePending = false;    // a site code is on display and has not lapsed
    bool activeSiteCode = false; // the gate has an active code (same fact, read for the mode)
    bool consentOpen = false;    // a consent prompt is open
    bool settingsOpen = false;
    bool homeWindowOpen = false;
    bool controlActive = false;
};

// A code beats consent, consent beats settings, settings beat the banner.
ShellScreen selectScreen(const ShellInputs& in);
WinMode desiredMode(const ShellInputs& in);

} // namespace lumivo::ui
