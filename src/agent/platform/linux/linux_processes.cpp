#include "platform/linux/linux_processes.h"

#include "base/unique_fd.h"
#include "platform/linux/linux_platform.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <unordered_map>

namespace lumivo {

namespace {

// Small /proc files, read whole with plain system calls: a pass reads hundreds of them, and
// buffered or stat-checking reads cost several times the read itself.
QByteArray readProcFile(const QByteArray& path, qsizetype limit)
{
    const UniqueFd fd(::open(path.constData(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return {};
    QByteArray content;
    char buffer[4096];
    while (content.size() < limit) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        content.append(buffer, std::min<qsizetype>(n, limit - content.size()));
    }
    return content;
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
    const QByteArray root = QFile::encodeName(m_root);
    DIR* folder = ::opendir(root.constData());
    if (!folder)
        return *m_snapshot;
    while (const dirent* entry = ::readdir(folder)) {
        char* end = nullptr;
        const qint64 pid = std::strtoll(entry->d_name, &end, 10);
        // pgrep never reports itself; the agent does not report itself either.
        if (end == entry->d_name || *end != '\0' || pid == self)
            continue;
        // The name alone ("comm") is far cheaper for the kernel to give than the whole stat line.
        QByteArray name = readProcFile(root + '/' + entry->d_name + "/comm", 64);
        if (name.endsWith('\n'))
            name.chop(1);
        m_snapshot->push_back({pid, std::move(name), std::nullopt});
    }
    ::closedir(folder);
    std::sort(m_snapshot->begin(), m_snapshot->end(), [](const Process& a, const Process& b) { return a.pid < b.pid; });
    return *m_snapshot;
}

bool ProcProcessTable::ended(qint64 pid) const
{
    // A zombie has ended: only its parent has not collected it yet.
    const std::optional<ProcStat> stat =
        parseProcStat(readProcFile(QFile::encodeName(m_root) + '/' + QByteArray::number(pid) + "/stat", 1024));
    return !stat || stat->state == 'Z' || stat->state == 'X';
}

const QByteArray& ProcProcessTable::commandLineOf(Process& process)
{
    // A command line seldom changes, so it is remembered across passes for as long as the same
    // process id carries the same name.
    static std::unordered_map<qint64, std::pair<QByteArray, QByteArray>> remembered;
    if (!process.commandLine) {
        const auto known = remembered.find(process.pid);
        if (known != remembered.end() && known->second.first == process.name && !known->second.second.isEmpty()) {
            process.commandLine = known->second.second;
            return *process.commandLine;
        }
        // Arguments are separated by NUL bytes; pgrep -f matches them joined by spaces.
        QByteArray line =
            readProcFile(QFile::encodeName(m_root) + '/' + QByteArray::number(process.pid) + "/cmdline", 1 << 20);
        while (line.endsWith('\0'))
            line.chop(1);
        line.replace('\0', ' ');
        if (remembered.size() > 4 * m_snapshot->size() + 64)
            remembered.clear();
        remembered[process.pid] = {process.name, line};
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
        if (process.name == wanted && !ended(process.pid))
            co_return qint64(process.pid);
    co_return std::nullopt;
}

QCoro::Task<std::optional<qint64>> ProcProcessTable::pidByCommandLine(const QString& text)
{
    const QByteArray wanted = text.trimmed().toUtf8();
    if (wanted.isEmpty())
        co_return std::nullopt;
    for (Process& process : processes())
        if (commandLineOf(process).contains(wanted) && !ended(process.pid))
            co_return qint64(process.pid);
    co_return std::nullopt;
}

QCoro::Task<bool> ProcProcessTable::killByName(const QString& name)
{
    const QByteArray wanted = name.toUtf8();
    bool killed = false;
    if (!wanted.isEmpty())
        for (const Process& process : processes())
            if (process.name == wanted && !ended(process.pid) && ::kill(static_cast<pid_t>(process.pid), SIGKILL) == 0)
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

std::unique_ptr<ProcessTable> LinuxPlatform::processTable()
{
    return std::make_unique<ProcProcessTable>();
}

} // namespace lumivo
