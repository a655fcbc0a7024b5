#include "platform/linux/linux_processes.h"

#include "platform/linux/linux_platform.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace lumivo {

namespace {

// Small /proc files, read whole with one descriptor and no buffering.
QByteArray readProcFile(const QString& path, qsizetype limit)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return {};
    return file.read(limit);
}

} // namespace

std::optional<ProcStat> parseProcStat(const QByteArray& stat)
{
    const qsizetype open = stat.indexOf('(');
    const qsizetype close = stat.lastIndexOf(')');
    if (open < 0 || close < open || close + 2 >= stat.size())
        return std::nullopt;
    return ProcStat{stat.mid(open + 1, close - open - 1), stat.at(close + 2)};
}

std::vector<ProcProcessTable::Process>& ProcProcessTable::processes()
{
    if (m_snapshot)
        return *m_snapshot;
    m_snapshot.emplace();
    const qint64 self = ::getpid();
    const QStringList entries = QDir(m_root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        // pgrep never reports itself; the agent does not report itself either.
        if (!numeric || pid == self)
            continue;
        const std::optional<ProcStat> stat = parseProcStat(readProcFile(m_root + u'/' + entry + QStringLiteral("/stat"), 1024));
        // A zombie has ended: only its parent has not collected it yet.
        if (!stat || stat->state == 'Z' || stat->state == 'X')
            continue;
        m_snapshot->push_back({pid, stat->name, std::nullopt});
    }
    std::sort(m_snapshot->begin(), m_snapshot->end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return *m_snapshot;
}

const QByteArray& ProcProcessTable::commandLineOf(Process& process)
{
    if (!process.commandLine) {
        // Arguments are separated by NUL bytes; pgrep -f matches them joined by spaces.
        QByteArray line = readProcFile(m_root + u'/' + QString::number(process.pid) + QStringLiteral("/cmdline"), 1 << 20);
        while (line.endsWith('\0'))
            line.chop(1);
        line.replace('\0', ' ');
        process.commandLine = std::move(line);
    }
    return *process.commandLine;
}

QCoro::Task<std::optional<qint64>> ProcProcessTable::pidByName(const QString& name)
{
    // The kernel keeps 15 bytes of a name, so a longer name never matches here (pgrep refuses
    // such a pattern too); the command-line lookup finds that program.
    const QByteArray wanted = name.toUtf8();
    if (wanted.isEmpty())
        co_return std::nullopt;
    for (const Process& process : processes())
        if (process.name == wanted)
            co_return process.pid;
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> ProcProcessTable::pidByCommandLine(const QString& text)
{
    const QByteArray wanted = text.trimmed().toUtf8();
    if (wanted.isEmpty())
        co_return std::nullopt;
    for (Process& process : processes())
        if (commandLineOf(process).contains(wanted))
            co_return process.pid;
    co_return std::nullopt;
}

QCoro::Task<bool> ProcProcessTable::killByName(const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    bool killed = false;
    if (!wanted.isEmpty())
        for (const Process& process : processes())
            if (process.name == wanted && ::kill(static_cast<pid_t>(process.pid), SIGKILL) == 0)
                killed = true;
    refresh();
    co_return killed;
}

QCoro::Task<bool> ProcProcessTable::killPid(qint64 pid)
{
    const bool killed = pid > 0 && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
    refresh();
    co_return killed;
}

std::unique_ptr<ProcessTable> LinuxPlatform::processTable() { return std::make_unique<ProcProcessTable>(); }

} // namespace lumivo
