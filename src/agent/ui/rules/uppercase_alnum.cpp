/*
 * Filters an edit down to upper-cased ASCII letters and digits. It carries both selection ends
 * over to the filtered text by counting the kept characters in front of each end.
 */
#include "ui/rules/uppercase_alnum.h"

#include <algorithm>

namespace lumivo::ui {
namespace {

bool keeps(QChar c)
{
    const char16_t u = c.unicode();
    // Plain code-unit ranges, so accented letters and other scripts are dropped rather than
    // upper-cased.
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9');
}

// How many kept characters stand before `end` in the unfiltered text.
int mapEnd(const QString& text, int end, int filteredLength)
{
    // Any negative end means the text's end, and ends past the text are capped. For example, text
    // "a-bc" with end 3 counts a and b, which gives 2.
    const int stop = end < 0 ? text.size() : std::min<int>(end, text.size());
    const int kept = static_cast<int>(std::count_if(text.begin(), text.begin() + stop, keeps));
    // The count can never exceed the filtered length; the clamp keeps it in the valid range all
    // the same.
    return std::clamp(kept, 0, filteredLength);
}

} // namespace

TextEdit uppercaseAlnum(const TextEdit& edit)
{
    QString filtered;
    filtered.reserve(edit.text.size());
    for (const QChar c : edit.text) {
        if (keeps(c))
            filtered.append(c.toUpper());
    }
    const int length = static_cast<int>(filtered.size());
    return {filtered, mapEnd(edit.text, edit.selectionBase, length), mapEnd(edit.text, edit.selectionExtent, length)};
}

} // namespace lumivo::ui
