/*
 * Finds and kills a watched program's process through a ProcessTable. The exact name is tried
 * first and the command line second.
 */
#include "device/process_lookup.h"

namespace lumivo {

QCoro::Task<std::optional<qint64>> runningPid(ProcessTable& table, QString name, QString commandLine)
{
    std::optional<qint64> pid = co_await table.pidByName(name);
    if (!pid)
        pid = co_await table.pidByCommandLine(commandLine);
    co_return pid;
}

QCoro::Task<bool> killProcess(ProcessTable& table, QString name, QString commandLine)
{
    bool killed = false;
    if (!name.trimmed().isEmpty())
        killed = co_await table.killByName(name);
    const std::optional<qint64> pid = co_await table.pidByCommandLine(commandLine);
    // A pid of zero or below is never passed to killPid; only a positive pid found by command line
    // is killed.
    if (pid && *pid > 0) {
        const bool pidKilled = co_await table.killPid(*pid);
        killed = killed || pidKilled;
    }
    co_return killed;
}

} // namespace lumivo
