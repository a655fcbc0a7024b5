#pragma once
// Finding a watched program's process (by its exact name, then by its executable's path in the
// command line) and killing it.
#include "platform/platform.h"

#include <QString>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

QCoro::Task<std::optional<qint64>> runningPid(ProcessTable& table, QString name, QString path);
// Kills by exact name, then the process whose command line holds the path; true when either
// killed something. A lookup that cannot run counts as not killed.
QCoro::Task<bool> killProcess(ProcessTable& table, QString name, QString path);

} // namespace lumivo
