// How input events' values are read: numbers, key names, and the characters of a text.
#include "backends/common/key_names.h"
#include "backends/common/number_reading.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace lumivo;
using namespace lumivo::host;

namespace {

// optionalNumber accepts JSON numbers, and texts that consist wholly of a decimal number with an
// optional sign and exponent. Spaces, units, hex, nan, inf, out-of-range texts, non-finite
// numbers, booleans, null and arrays give no value.
TEST(InputValues, NumbersComeFromNumbersAndWholeDecimalTexts)
{
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        Json value;
        std::optional<double> expected;
    } cases[] = {
        {2, 2.0},
        {-2.5, -2.5},
        {std::numeric_limits<std::uint64_t>::max(), 18446744073709551615.0},
        {"12.5", 12.5},
        {"-3", -3.0},
        {"+4", 4.0},
        {"1e3", 1000.0},
        {".5", 0.5},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1px", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"+-1", std::nullopt},
        {"0x10", std::nullopt},
        {"nan", std::nullopt},
        {"inf", std::nullopt},
        {"1e999", std::nullopt},
        {std::nan(""), std::nullopt},
        {inf, std::nullopt},
        {true, std::nullopt},
        {Json(), std::nullopt},
        {Json::array({1}), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(optionalNumber(c.value), c.expected) << c.value.dump();
}

// Truncation goes toward zero, so -59.9 becomes -59; values past the range clamp to the nearest
// limit and NaN becomes 0, avoiding the undefined behaviour of a plain cast.
TEST(InputValues, TruncationSaturatesInsteadOfOverflowing)
{
    EXPECT_EQ(truncateToInt32(-59.9), -59);
    EXPECT_EQ(truncateToInt32(3e9), INT32_MAX);
    EXPECT_EQ(truncateToInt32(-3e9), INT32_MIN);
    EXPECT_EQ(truncateToInt64(1e300), INT64_MAX);
    EXPECT_EQ(truncateToInt64(-1e300), INT64_MIN);
    EXPECT_EQ(truncateToInt64(9.2233720368547758e18), INT64_MAX); // 2^63 is already out of range
    EXPECT_EQ(truncateToInt64(std::nan("")), 0);
}

// Names match case-insensitively against a fixed list: the words below, f1 to f12 and the single
// letters a to z. Digits, punctuation, other aliases, non-ASCII letters, the empty name and names
// with spaces are unknown.
TEST(InputValues, KeyNamesAreExactlyTheKnownSet)
{
    QStringList known{"enter",   "return",      "tab",    "space", "escape", "esc",    "backspace",
                      "delete",  "del",         "left",   "right", "down",   "up",     "ctrl",
                      "control", "alt",         "option", "shift", "win",    "meta",   "cmd",
                      "command", "printscreen", "prtsc",  "home",  "end",    "pageup", "pagedown"};
    for (int n = 1; n <= 12; ++n)
        known << QStringLiteral("f%1").arg(n);
    for (char c = 'a'; c <= 'z'; ++c)
        known << QString(QChar(c));
    for (const QString& name : known) {
        EXPECT_TRUE(keysymForName(name)) << name.toStdString();
        EXPECT_TRUE(keysymForName(name.toUpper())) << "names ignore case: " << name.toStdString();
    }
    for (const char* name :
         {"f0", "f13", "0", "1", ";", "ctl", "super", "windows", "kp_enter", "insert", "é", "", " a", "aa"})
        EXPECT_FALSE(keysymForName(QString::fromUtf8(name))) << name;
    EXPECT_EQ(keysymForName("F5"), 0xffc2u);
    EXPECT_EQ(keysymForName("pagedown"), 0xff56u); // Next
    EXPECT_EQ(keysymForName("Del"), 0xffffu);      // forward delete
}

// planHotkey lower-cases every name and keeps the order within each group; names that are no
// modifier, even unknown ones like nope, go to keys.
TEST(InputValues, HotkeysSplitIntoModifiersAndKeysInOrder)
{
    const HotkeyPlan plan = planHotkey({"T", "Shift", "ctrl", "x", "Command", "nope"});
    EXPECT_EQ(plan.modifiers, (QStringList{"shift", "ctrl", "command"}));
    EXPECT_EQ(plan.keys, (QStringList{"t", "x", "nope"}));
}

// CR LF becomes one LF while a lone CR stays. Stray bytes, overlong forms, encoded surrogates,
// values past U+10FFFF and a sequence cut short are dropped, and the characters around them are
// kept.
TEST(InputValues, TextsAreReadAsUnicodeScalars)
{
    const struct {
        std::string utf8;
        std::vector<char32_t> expected;
    } cases[] = {
        {"aB", {U'a', U'B'}},
        {"가나", {0xac00, 0xb098}},
        {"\xf0\x9f\x98\x80", {0x1f600}},
        {"a\r\nb\rc\n", {U'a', U'\n', U'b', U'\r', U'c', U'\n'}},
        {"\xff"
         "a\xc0\x80"
         "b",
         {U'a', U'b'}}, // stray byte, overlong NUL
        {"\xed\xa0\x80"
         "c",
         {U'c'}}, // a surrogate written out
        {"\xf4\x90\x80\x80"
         "d",
         {U'd'}},         // beyond U+10FFFF
        {"\xe2\x82", {}}, // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(textCharacters(c.utf8), c.expected) << c.utf8;
}

// Latin-1 characters map to their code points, and newline and tab to key keysyms. Later
// characters map to 0x01000000 plus the code point, so 0xac00 gives 0x0100ac00. Control characters
// have no keysym.
TEST(InputValues, CharactersBecomeKeysyms)
{
    const struct {
        char32_t character;
        std::optional<KeySymValue> keysym;
    } cases[] = {
        {U'a', 0x61},          {U'~', 0x7e},         {0xe9, 0xe9},         // Latin-1 keysyms are the code points
        {U'\n', 0xff0d},       {U'\t', 0xff09},      {0xac00, 0x0100ac00}, // Unicode keysyms beyond Latin-1
        {0x1f600, 0x0101f600}, {0x07, std::nullopt}, {0x7f, std::nullopt},
        {0x85, std::nullopt}, // other control characters
    };
    for (const auto& c : cases)
        EXPECT_EQ(keysymForCharacter(c.character), c.keysym) << std::hex << unsigned(c.character);
}

} // namespace
