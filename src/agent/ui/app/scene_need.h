#pragma once
// Whether the on-site scene must stay built: anything on screen, or any remote-control state that
// may put something on screen at the next change, keeps it. Only an idle, hidden window lets it go.
// (A banner notice shows only inside the banner, so it needs nothing of its own.)
#include "ui/view/ui_state.h"

#include <QString>

namespace lumivo::ui {

// The first reason found, in this order; `none` when the scene may be released.
enum class SceneNeed { none, windowShown, prompt, settings, console, remoteControl };

SceneNeed sceneNeed(const UiState& state, bool windowShown);
QString sceneNeedName(SceneNeed need);

} // namespace lumivo::ui
