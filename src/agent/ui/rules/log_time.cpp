/*
 * Formats history entries as local clock time, then the bracketed level, then the message.
 */
#include "ui/rules/log_time.h"

namespace lumivo::ui {

QString formatLogTime(const QDateTime& t)
{
    return t.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

QString historyLine(const AgentHistoryEntry& entry)
{
    return formatLogTime(entry.time) + QStringLiteral(" [") + entry.level + QStringLiteral("] ") + entry.message;
}

} // namespace lumivo::ui
