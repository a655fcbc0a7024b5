#pragma once
// What a benchmark reads of its own process: resident memory and CPU time.
#include <QByteArray>
#include <QFile>
#include <ctime>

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

// CPU seconds the process has used, all threads.
inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

} // namespace lumivo::bench
