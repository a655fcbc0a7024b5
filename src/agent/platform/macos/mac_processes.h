#pragma once
// Process lookups with the system's pgrep, pkill and kill, and free space with df.
#include "platform/platform.h"

#include <QString>
#include <optional>

namespace lumivo {

// `text` as an extended regular expression that matches exactly that text.
QString escapeRegex(const QString& text);
// pgrep's answer: the first line of the trimmed output as a number, -1 when it is not one.
qint64 parsePgrepPid(const QString& output);
// df -k /: the last line's first field ending in "%" is the used capacity; free = 100 - it.
std::optional<double> parseDfFreePercent(const QString& output);

class CommandProcessTable : public ProcessTable {
public:
    QCoro::Task<std::optional<qint64>> pidByName(const QString& name) override;
    QCoro::Task<std::optional<qint64>> pidByCommandLine(const QString& text) override;
    QCoro::Task<bool> killByName(const QString& name) override;
    QCoro::Task<bool> killPid(qint64 pid) override;
};

} // namespace lumivo
