#pragma once
#include <QtGlobal>
#include <chrono>

namespace lumivo::httplimits {

// Request line plus headers: generous for browsers, small enough that a flood cannot grow memory.
inline constexpr qsizetype maxHeaderBytes = 32 * 1024;
// Bodies carry file-transfer chunks as Base64; larger ones are refused with 413.
inline constexpr qsizetype maxBodyBytes = 64 * 1024 * 1024;
// A connection that sends nothing for this long while a request is incomplete, or while idle
// between requests, is closed so a stalled client never holds the API.
inline constexpr std::chrono::seconds idleTimeout{30};

} // namespace lumivo::httplimits
