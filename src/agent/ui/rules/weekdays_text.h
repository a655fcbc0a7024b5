#pragma once
// The weekday part of a schedule row: "월·수·금", or the daily text for every day or no list.
#include "base/json.h"

#include <QString>

namespace lumivo::ui {

// `weekdays` is a schedule's "weekdays" member: a list of numbers or texts 1..7 (Monday first), or
// anything else.
QString weekdaysText(const Json& weekdays);

} // namespace lumivo::ui
