/*
 * Builds the virtual keyboard's keymap as XKB text from a fixed table of named keys plus the
 * characters carry() places on spare codes, compiles it with libxkbcommon, and keeps an xkb_state
 * for reporting held modifiers. The constructor sets aside every code up to 247 that no named key
 * uses, then compiles once. carry() rebinds those spare codes only when a wanted character is
 * missing, and then recompiles. codeFor() looks in the named table first, then in the carried
 * characters. press() and resetState() work on the state of the latest keymap that compiled
 * successfully.
 */
#include "keymap_builder.h"

#include <algorithm>
#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace lumivo::host::wayland {

namespace {

// XKB numbers keys 8 above evdev; codes up to 255 stay readable by X11 clients under Xwayland.
constexpr EvdevCode kXkbOffset = 8;
// 255 - 8 = 247, so the highest code used gets XKB keycode 255, the keymap's declared maximum.
constexpr EvdevCode kLastCode = 255 - kXkbOffset;

struct NamedKey {
    EvdevCode code;
    KeySymValue keysym;
    const char* modifier; // the real modifier the key sets, or null
};

// The keys behind every key name an input event may use (and the characters they type).
const std::vector<NamedKey>& namedKeys()
{
    // Built once, on first use. F-keys and letters are appended in order, so the nth code pairs
    // with XK_F1 + n or XK_a + n, which relies on those keysyms being consecutive.
    static const std::vector<NamedKey> keys = [] {
        std::vector<NamedKey> k{
            {KEY_ENTER, XK_Return, nullptr},
            {KEY_TAB, XK_Tab, nullptr},
            {KEY_SPACE, XK_space, nullptr},
            {KEY_ESC, XK_Escape, nullptr},
            {KEY_BACKSPACE, XK_BackSpace, nullptr},
            {KEY_DELETE, XK_Delete, nullptr},
            {KEY_LEFT, XK_Left, nullptr},
            {KEY_RIGHT, XK_Right, nullptr},
            {KEY_DOWN, XK_Down, nullptr},
            {KEY_UP, XK_Up, nullptr},
            {KEY_LEFTCTRL, XK_Control_L, "Control"},
            {KEY_LEFTALT, XK_Alt_L, "Mod1"},
            {KEY_LEFTSHIFT, XK_Shift_L, "Shift"},
            {KEY_LEFTMETA, XK_Super_L, "Mod4"},
            {KEY_SYSRQ, XK_Print, nullptr},
            {KEY_HOME, XK_Home, nullptr},
            {KEY_END, XK_End, nullptr},
            {KEY_PAGEUP, XK_Prior, nullptr},
            {KEY_PAGEDOWN, XK_Next, nullptr},
        };
        const EvdevCode functionKeys[] = {KEY_F1, KEY_F2, KEY_F3, KEY_F4,  KEY_F5,  KEY_F6,
                                          KEY_F7, KEY_F8, KEY_F9, KEY_F10, KEY_F11, KEY_F12};
        for (int n = 0; n < 12; ++n)
            k.push_back({functionKeys[n], static_cast<KeySymValue>(XK_F1 + n), nullptr});
        const EvdevCode letters[] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                     KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                     KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};
        for (int n = 0; n < 26; ++n)
            k.push_back({letters[n], static_cast<KeySymValue>(XK_a + n), nullptr});
        return k;
    }();
    return keys;
}

std::string keysymName(KeySymValue keysym)
{
    char name[64];
    // A failed lookup gives NoSymbol, so the key still compiles but types nothing.
    if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0)
        return "NoSymbol";
    return name;
}

std::string keyName(EvdevCode code)
{
    // For example, KEY_A (evdev 30) is named <K38>.
    std::string name = "<K";
    name.append(std::to_string(code + kXkbOffset)).append(">");
    return name;
}

} // namespace

KeymapBuilder::KeymapBuilder()
    : m_context(xkb_context_new(
          static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES)))
{
    // Spares are taken in ascending order. The 57 distinct named codes leave 190 of the 247.
    for (EvdevCode code = 1; code <= kLastCode; ++code) {
        const bool named = std::any_of(namedKeys().begin(), namedKeys().end(),
                                       [code](const NamedKey& key) { return key.code == code; });
        if (!named)
            m_spare.push_back(code);
    }
    compile();
}

KeymapBuilder::~KeymapBuilder()
{
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    xkb_context_unref(m_context);
}

bool KeymapBuilder::carry(const std::vector<KeySymValue>& keysyms)
{
    // Keysyms on named keys already have a code, and duplicates collapse, so {a, é, é, 가} needs
    // only {é, 가}. Uppercase letters are not named keysyms (those are lowercase), so each takes a
    // spare code.
    std::vector<KeySymValue> needed;
    for (const KeySymValue keysym : keysyms) {
        const bool named = std::any_of(namedKeys().begin(), namedKeys().end(),
                                       [keysym](const NamedKey& key) { return key.keysym == keysym; });
        if (!named && std::find(needed.begin(), needed.end(), keysym) == needed.end())
            needed.push_back(keysym);
    }
    // When every needed keysym is already carried, or none is needed, the keymap stays as it is
    // and false tells the caller not to resend it.
    const bool carried =
        std::all_of(needed.begin(), needed.end(), [this](KeySymValue keysym) { return m_characters.contains(keysym); });
    if (carried)
        return false;
    // Keysyms beyond the spare count are dropped. codeFor() then answers none for them, and they
    // must wait for a later carry().
    needed.resize(std::min(needed.size(), m_spare.size()));
    // The map is rebuilt rather than extended, so characters from an earlier call lose their
    // codes: é goes to m_spare[0] and 가 to m_spare[1].
    m_characters.clear();
    for (std::size_t i = 0; i < needed.size(); ++i)
        m_characters.emplace(needed[i], m_spare[i]);
    compile();
    return true;
}

std::optional<EvdevCode> KeymapBuilder::codeFor(KeySymValue keysym) const
{
    // A named key is checked first. carry() never puts a named keysym on a spare code, so the two
    // lookups cannot disagree.
    for (const NamedKey& key : namedKeys()) {
        if (key.keysym == keysym)
            return key.code;
    }
    if (const auto it = m_characters.find(keysym); it != m_characters.end())
        return it->second;
    return std::nullopt;
}

bool KeymapBuilder::compile()
{
    // Self-contained: no include files, so the keymap is the same on every machine and needs no
    // keyboard data installed.
    std::string keycodes = "xkb_keycodes \"lumivo\" {\n minimum = 8;\n maximum = 255;\n";
    std::string symbols = "xkb_symbols \"lumivo\" {\n";
    std::string modifierMap;
    const auto addKey = [&](EvdevCode code, KeySymValue keysym, bool twoLevels) {
        const std::string name = keyName(code);
        keycodes.append(" ").append(name).append(" = ").append(std::to_string(code + kXkbOffset)).append(";\n");
        symbols.append(" key ").append(name).append(twoLevels ? " { type = \"TWO_LEVEL\", [ "
                                                              : " { type = \"ONE_LEVEL\", [ ");
        symbols.append(keysymName(keysym));
        if (twoLevels)
            symbols.append(", ").append(keysymName(keysym - XK_a + XK_A));
        symbols.append(" ] };\n");
    };
    for (const NamedKey& key : namedKeys()) {
        // Only lowercase letters get two levels. Every other named key and every carried character
        // has one level.
        const bool letter = key.keysym >= XK_a && key.keysym <= XK_z;
        addKey(key.code, key.keysym, letter);
        // modifier_map lines are collected apart from the keys and appended at the end of the
        // symbols section.
        if (key.modifier)
            modifierMap.append(" modifier_map ")
                .append(key.modifier)
                .append(" { ")
                .append(keyName(key.code))
                .append(" };\n");
    }
    for (const auto& [keysym, code] : m_characters)
        addKey(code, keysym, false);
    keycodes += "};\n";
    symbols += modifierMap + "};\n";
    const std::string types = "xkb_types \"lumivo\" {\n"
                              " type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
                              " type \"TWO_LEVEL\" { modifiers = Shift; map[Shift] = Level2;"
                              " level_name[Level1] = \"Base\"; level_name[Level2] = \"Shift\"; };\n};\n";
    // Every modifier key sets its modifier while held.
    const std::string compat =
        "xkb_compat \"lumivo\" {\n"
        " interpret Any + AnyOf(all) { action = SetMods(modifiers = modMapMods, clearLocks); };\n"
        "};\n";
    std::string text = "xkb_keymap {\n" + keycodes + types + compat + symbols + "};\n";

    xkb_keymap* keymap =
        xkb_keymap_new_from_string(m_context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    // On any failure the previous keymap, state and text stay in use.
    if (!keymap)
        return false;
    char* compiled = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    if (!compiled) {
        xkb_keymap_unref(keymap);
        return false;
    }
    // This is libxkbcommon's rendering of the compiled keymap, not the source string built above.
    m_text = compiled;
    free(compiled);
    // The new state starts with nothing held, so a keymap change drops held modifiers.
    xkb_state_unref(m_state);
    xkb_keymap_unref(m_keymap);
    m_keymap = keymap;
    m_state = xkb_state_new(m_keymap);
    return true;
}

std::uint32_t KeymapBuilder::press(EvdevCode code, bool down)
{
    // Before any successful compile there is no state, so the answer is no modifiers.
    if (!m_state)
        return 0;
    // XKB keycodes are evdev + 8. The mask counts only keys physically held, so holding
    // KEY_LEFTSHIFT sets the Shift bit.
    xkb_state_update_key(m_state, code + kXkbOffset, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    return xkb_state_serialize_mods(m_state, XKB_STATE_MODS_DEPRESSED);
}

void KeymapBuilder::resetState()
{
    if (!m_keymap)
        return;
    xkb_state_unref(m_state);
    m_state = xkb_state_new(m_keymap);
}

} // namespace lumivo::host::wayland
