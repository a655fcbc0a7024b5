#pragma once
// The larger sections of the translation table, each kept in a file of its own.
#include "l10n/translations.h"

namespace lumivo {

TranslationSection consoleTranslationRows();
TranslationSection messageTranslationRows();
TranslationSection screenSessionTranslationRows();
TranslationSection linuxTranslationRows();

} // namespace lumivo
