#pragma once
// The settings page's small rules: the state pill of a watched program, the Wake-on-LAN arming
// pill, and the status line of the server mode.
#include "base/agent_config.h"

#include <QString>

namespace lumivo::ui {

// A text with the colour it is shown in ("#RRGGBB").
struct Tone {
    QString text;
    QString colour;
    bool operator==(const Tone&) const = default;
};

// Running: green; not running but started automatically: red, it should be running; otherwise
// grey, stopped on purpose.
Tone watchedPill(bool running, bool autoStart);

// Whether a magic packet wakes this PC: "armed", "not_armed", or still unknown.
Tone wolArmedPill(const QString& wolArmed);

// "Now: internet connected · effective mode external", for the mode the API client goes by.
QString remoteModeStatusLine(bool internetOnline, const QString& effectiveMode);

// The segment the page starts with, and the address the field starts with.
QString initialRemoteMode(const AgentConfig* config);
QString initialInternalUrl(const AgentConfig* config);

} // namespace lumivo::ui
