#pragma once

#include <string_view>

namespace lumivo::ui {

// Whether a mapped file serves only the on-site scene: the Qt Quick and QML libraries, the QML
// modules' plugins and the font files its text was drawn from. The headless agent never touches
// them, so their pages can leave the process once the scene is released.
bool servesOnlyScene(std::string_view path);

} // namespace lumivo::ui
