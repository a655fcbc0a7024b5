#pragma once
// Whether the X server keeps the display lit: reads `xset q`.
#include <QString>
#include <optional>

namespace lumivo {

struct XBlanking {
    int screenSaverTimeout = -1; // seconds; 0 = the screen saver never starts
    bool dpmsEnabled = false;    // false also when the server has no DPMS at all
};

// nullopt when the output has no screen-saver time-out line.
std::optional<XBlanking> parseXsetQuery(const QString& output);

} // namespace lumivo
