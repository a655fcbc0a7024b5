#pragma once
// The install-code field's filter: only ASCII letters and digits survive, upper-cased, and the
// cursor or selection lands on the same kept character it followed before.
#include <QString>

namespace lumivo::ui {

struct TextEdit {
    QString text;
    int selectionBase = -1; // -1 means the end of the text
    int selectionExtent = -1;
};

TextEdit uppercaseAlnum(const TextEdit& edit);

} // namespace lumivo::ui
