/*
 * Returns the first reason, in a fixed order, why the on-site scene must stay built, based on the
 * UI state and whether the window is shown. It also gives each reason a readable name.
 */
#include "ui/app/scene_need.h"

namespace lumivo::ui {

SceneNeed sceneNeed(const UiState& state, bool windowShown)
{
    const ShellInputs& shell = state.shell;
    // A shown window outranks every state check. For example, a shown window with a code pending
    // returns windowShown, not prompt.
    if (windowShown)
        return SceneNeed::windowShown;
    if (shell.codePending || shell.activeSiteCode || shell.consentOpen)
        return SceneNeed::prompt;
    if (shell.settingsOpen)
        return SceneNeed::settings;
    if (shell.homeWindowOpen)
        return SceneNeed::console;
    // These remote-control states put nothing on screen yet, so they keep the scene only when
    // nothing visible already does.
    if (shell.controlActive || state.rtcConnected || state.endRequested)
        return SceneNeed::remoteControl;
    return SceneNeed::none;
}

QString sceneNeedName(SceneNeed need)
{
    switch (need) {
    case SceneNeed::none:
        return QStringLiteral("none");
    case SceneNeed::windowShown:
        return QStringLiteral("window shown");
    case SceneNeed::prompt:
        return QStringLiteral("prompt");
    case SceneNeed::settings:
        return QStringLiteral("settings");
    case SceneNeed::console:
        return QStringLiteral("console");
    case SceneNeed::remoteControl:
        return QStringLiteral("remote control");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; it
    // yields an empty name.
    return {};
}

} // namespace lumivo::ui
