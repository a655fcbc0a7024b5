#pragma once
// How history entries read on the console and on the clipboard.
#include "base/history.h"

#include <QDateTime>
#include <QString>

namespace lumivo::ui {

// Local hours, minutes and seconds, two digits each: "09:05:03".
QString formatLogTime(const QDateTime& t);

// One entry as copied: "09:05:03 [error] message".
QString historyLine(const AgentHistoryEntry& entry);

} // namespace lumivo::ui
