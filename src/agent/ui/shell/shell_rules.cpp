/*
 * Names the window modes and screens as strings, and decides both from ShellInputs alone.
 * selectScreen and desiredMode rank their inputs in almost the same order. The screen reads
 * codePending while the mode reads activeSiteCode. An open home window picks the settings geometry
 * but not the settings content.
 */
#include "ui/shell/shell_rules.h"

namespace lumivo::ui {

QString winModeName(WinMode mode)
{
    switch (mode) {
    case WinMode::home:
        return QStringLiteral("home");
    case WinMode::banner:
        return QStringLiteral("banner");
    case WinMode::consent:
        return QStringLiteral("consent");
    case WinMode::settings:
        return QStringLiteral("settings");
    }
    // Reached only for a value outside the enum; the name is then empty.
    return {};
}

QString shellScreenName(ShellScreen screen)
{
    switch (screen) {
    case ShellScreen::home:
        return QStringLiteral("home");
    case ShellScreen::settings:
        return QStringLiteral("settings");
    case ShellScreen::banner:
        return QStringLiteral("banner");
    case ShellScreen::consent:
        return QStringLiteral("consent");
    case ShellScreen::code:
        return QStringLiteral("code");
    }
    return {};
}

ShellScreen selectScreen(const ShellInputs& in)
{
    if (in.codePending)
        return ShellScreen::code;
    if (in.consentOpen)
        return ShellScreen::consent;
    if (in.settingsOpen)
        return ShellScreen::settings;
    // The console opened from the tray stays the content while control runs.
    if (!in.homeWindowOpen && in.controlActive)
        return ShellScreen::banner;
    return ShellScreen::home;
}

WinMode desiredMode(const ShellInputs& in)
{
    // A code is shown in the consent mode's small centred prompt; which content fills it is
    // selectScreen's choice, from codePending.
    if (in.activeSiteCode)
        return WinMode::consent;
    if (in.consentOpen)
        return WinMode::consent;
    // For example, homeWindowOpen with controlActive gives mode settings, while selectScreen gives
    // screen home.
    if (in.settingsOpen || in.homeWindowOpen)
        return WinMode::settings;
    if (in.controlActive)
        return WinMode::banner;
    return WinMode::home;
}

} // namespace lumivo::ui
