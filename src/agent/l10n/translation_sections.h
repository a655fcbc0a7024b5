#pragma once
#include "l10n/translations.h"

#include <array>

namespace lumivo {

// The sections of the table, in merge order: console and tools, history and server messages,
// the screen-session log, the consent prompt and banner, the application title, the Linux wording.
const std::array<TranslationSection, 6>& translationSections();

} // namespace lumivo
