#pragma once
// What a benchmark reads of its own process: resident memory and CPU time.
#include <QByteArray>
#include <QFile>
#include <ctime>
#include <sys/resource.h>
#include <unistd.h>

namespace lumivo::bench {

// Resident memory from /proc/self/status, in MB: total, anonymous, file-backed (-1 when unread).
struct Resident {
    double total = -1;
    double anon = -1;
    double file = -1;
};

inline Resident resident()
{
    Resident r;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return r;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const double mb = line.mid(line.indexOf(':') + 1).trimmed().split(' ').first().toLong() / 1024.0;
        if (line.startsWith("VmRSS:"))
            r.total = mb;
        else if (line.startsWith("RssAnon:"))
            r.anon = mb;
        else if (line.startsWith("RssFile:"))
            r.file = mb;
    }
    return r;
}

// Page faults the process has waited on the disk for, all threads (a mapped file's page not in the
// file cache).
inline long majorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_majflt;
}

// CPU seconds the process has used, all threads.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// CPU seconds another process has used so far, all threads (0 when it cannot be read).
inline double cpuSecondsOf(long pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const qsizetype end = text.lastIndexOf(')');
    if (end < 0)
        return 0;
    // After the command name: state is field 3, user and system time are fields 14 and 15.
    const QList<QByteArray> fields = text.mid(end + 2).split(' ');
    if (fields.size() < 13)
        return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace lumivo::bench
