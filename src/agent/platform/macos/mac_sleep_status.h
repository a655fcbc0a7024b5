#pragma once
#include <QString>
#include <optional>

namespace lumivo {

// From `pmset -g`: whether the "sleep" setting is 0; none when the output has no sleep line.
std::optional<bool> parseSleepDisabled(const QString& pmsetOutput);

} // namespace lumivo
