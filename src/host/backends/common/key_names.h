#pragma once
// Key names of input events and the X keysyms they stand for, and the keysyms that type a
// character.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivo::host {

using KeySymValue = std::uint32_t;

// The keysym of a key name (compared lower-cased); none for names outside the table (digits,
// punctuation and other keys are typed as text instead).
std::optional<KeySymValue> keysymForName(const QString& name);

// Whether a (lower-cased) name is one of the modifiers a hotkey holds down.
bool isModifierName(const QString& name);

// A hotkey's names split, in order, into the modifiers to hold and the keys to tap.
struct HotkeyPlan {
    QStringList modifiers;
    QStringList keys;
};
HotkeyPlan planHotkey(const QStringList& names);

// The keysym that types one Unicode scalar: Latin-1 keysyms for Latin-1, Return and Tab for line
// breaks and tabs, Unicode keysyms (0x01000000 + code point) for the rest; none for other control
// characters.
std::optional<KeySymValue> keysymForCharacter(char32_t character);

// The Unicode scalars of a UTF-8 text; malformed bytes are dropped. "\r\n" counts as one line break.
std::vector<char32_t> textCharacters(const std::string& utf8);

} // namespace lumivo::host
