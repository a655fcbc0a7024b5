#include "key_names.h"

#include <QHash>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace lumivo::host {

namespace {

const QHash<QString, KeySymValue>& keyTable()
{
    static const QHash<QString, KeySymValue> table = [] {
        QHash<QString, KeySymValue> t{
            {"enter", XK_Return},
            {"return", XK_Return},
            {"tab", XK_Tab},
            {"space", XK_space},
            {"escape", XK_Escape},
            {"esc", XK_Escape},
            {"backspace", XK_BackSpace},
            {"delete", XK_Delete},
            {"del", XK_Delete},
            {"left", XK_Left},
            {"right", XK_Right},
            {"down", XK_Down},
            {"up", XK_Up},
            {"ctrl", XK_Control_L},
            {"control", XK_Control_L},
            {"alt", XK_Alt_L},
            {"option", XK_Alt_L},
            {"shift", XK_Shift_L},
            {"win", XK_Super_L},
            {"meta", XK_Super_L},
            {"cmd", XK_Super_L},
            {"command", XK_Super_L},
            {"printscreen", XK_Print},
            {"prtsc", XK_Print},
            {"home", XK_Home},
            {"end", XK_End},
            {"pageup", XK_Prior},
            {"pagedown", XK_Next},
        };
        for (int n = 1; n <= 12; ++n)
            t.insert(QStringLiteral("f%1").arg(n), XK_F1 + (n - 1));
        for (char letter = 'a'; letter <= 'z'; ++letter)
            t.insert(QString(QChar(letter)), XK_a + (letter - 'a'));
        return t;
    }();
    return table;
}

// Held by hotkeys, in the order a hotkey lists them.
const QStringList kModifierNames{"ctrl", "control", "alt", "option", "shift", "win", "meta", "cmd", "command"};

constexpr KeySymValue kUnicodeKeysymBase = 0x01000000;

} // namespace

std::optional<KeySymValue> keysymForName(const QString& name)
{
    const auto it = keyTable().constFind(name.toLower());
    if (it == keyTable().constEnd())
        return std::nullopt;
    return *it;
}

bool isModifierName(const QString& name)
{
    return kModifierNames.contains(name);
}

HotkeyPlan planHotkey(const QStringList& names)
{
    HotkeyPlan plan;
    for (const QString& name : names) {
        const QString lower = name.toLower();
        (isModifierName(lower) ? plan.modifiers : plan.keys).append(lower);
    }
    return plan;
}

std::optional<KeySymValue> keysymForCharacter(char32_t c)
{
    if (c == U'\n' || c == U'\r')
        return XK_Return;
    if (c == U'\t')
        return XK_Tab;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
        return std::nullopt;
    if (c <= 0xff)
        return static_cast<KeySymValue>(c);
    return kUnicodeKeysymBase + static_cast<KeySymValue>(c);
}

std::vector<char32_t> textCharacters(const std::string& utf8)
{
    std::vector<char32_t> out;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
    std::size_t i = 0;
    while (i < utf8.size()) {
        const unsigned char lead = byte(i);
        int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > utf8.size()) {
            ++i;
            continue;
        }
        char32_t c = length == 1 ? lead : lead & (0x7f >> length);
        bool valid = true;
        for (int k = 1; k < length; ++k) {
            const unsigned char next = byte(i + k);
            valid = valid && (next & 0xc0) == 0x80;
            c = (c << 6) | (next & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are malformed.
        constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
        valid = valid && c >= kMinimum[length] && c <= 0x10ffff && !(c >= 0xd800 && c <= 0xdfff);
        if (!valid) {
            ++i;
            continue;
        }
        if (!(c == U'\n' && !out.empty() && out.back() == U'\r'))
            out.push_back(c);
        else
            out.back() = U'\n';
        i += length;
    }
    return out;
}

} // namespace lumivo::host
