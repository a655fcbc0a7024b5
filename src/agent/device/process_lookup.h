#pragma once
// Finding a watched program's process (by its exact name, then by its command line, the path and
// the arguments it was started with) and killing it.
#include "platform/platform.h"

#include <QString>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

QCoro::Task<std::optional<qint64>> runningPid(ProcessTable& table, QString name, QString commandLine);
// Kills by exact name, then the process whose command line holds `commandLine`; true when either
// killed something. A lookup that cannot run counts as not killed.
QCoro::Task<bool> killProcess(ProcessTable& table, QString name, QString commandLine);

} // namespace lumivo
