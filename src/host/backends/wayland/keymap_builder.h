#pragma once
// The keymap the virtual keyboard types with, built and checked with libxkbcommon. Named keys
// (Enter, arrows, F-keys, letters, modifiers) sit on their usual evdev codes; every character a
// text needs beyond them gets a spare code of its own whose only level is that character's keysym,
// so any text, Hangul included, types with plain presses and no modifiers, whatever layout the
// site's keyboard has. A text with more distinct characters than there are spare codes is typed
// in parts, each with its own keymap.
#include "../common/key_names.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace lumivo::host::wayland {

using EvdevCode = std::uint32_t;

class KeymapBuilder {
public:
    KeymapBuilder();
    ~KeymapBuilder();
    KeymapBuilder(const KeymapBuilder&) = delete;
    KeymapBuilder& operator=(const KeymapBuilder&) = delete;

    // How many characters beyond the named keys one keymap can carry.
    std::size_t spareCodes() const { return m_spare.size(); }

    // Makes the keymap carry `keysyms` (at most spareCodes() of them not on a named key). True when
    // the keymap changed and must be sent again.
    bool carry(const std::vector<KeySymValue>& keysyms);

    // The evdev code that produces `keysym` at its first level, none when the keymap lacks it.
    std::optional<EvdevCode> codeFor(KeySymValue keysym) const;

    // The current keymap in the text form the compositor loads (xkb_v1), without the final NUL.
    const std::string& text() const { return m_text; }

    // Tracks a key going down or up and answers the modifiers now held (depressed mask).
    std::uint32_t press(EvdevCode code, bool down);
    // Forgets every held key (a new keymap starts from nothing held).
    void resetState();

private:
    bool compile();

    xkb_context* m_context = nullptr;
    xkb_keymap* m_keymap = nullptr;
    xkb_state* m_state = nullptr;
    std::string m_text;
    std::vector<EvdevCode> m_spare;                          // codes free for characters
    std::unordered_map<KeySymValue, EvdevCode> m_characters; // characters on spare codes
};

} // namespace lumivo::host::wayland
