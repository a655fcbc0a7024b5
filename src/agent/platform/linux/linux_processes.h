#pragma once
// The process table read straight from /proc, with the answers pgrep, pkill and kill would give,
// without starting a process.
#include "platform/platform.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace lumivo {

// /proc/<pid>/stat: the name between the first "(" and the last ")" (the kernel cuts it to 15
// bytes) and the state letter after it.
struct ProcStat {
    QByteArray name;
    char state = '?';
};
std::optional<ProcStat> parseProcStat(const QByteArray& stat);

class ProcProcessTable : public ProcessTable {
public:
    explicit ProcProcessTable(QString procRoot = QStringLiteral("/proc")) : m_root(std::move(procRoot)) {}

    QCoro::Task<std::optional<qint64>> pidByName(const QString& name) override;
    QCoro::Task<std::optional<qint64>> pidByCommandLine(const QString& text) override;
    QCoro::Task<bool> killByName(const QString& name) override;
    QCoro::Task<bool> killPid(qint64 pid) override;
    void refresh() override { m_snapshot.reset(); }

private:
    struct Process {
        qint64 pid;
        QByteArray name;
        std::optional<QByteArray> commandLine; // read on first need
    };
    std::vector<Process>& processes();
    const QByteArray& commandLineOf(Process& process);
    bool ended(qint64 pid) const;

    QString m_root;
    std::optional<std::vector<Process>> m_snapshot;
};

// The argument list of a desktop entry's Exec key, with field codes (%f, %U, ...) dropped; none
// when the file has no Exec in its [Desktop Entry] group.
std::optional<QStringList> parseDesktopExec(const QString& desktopFile);

// df's "Use%" from the volume's block counts (rounded up, as df does), as free percent.
double freePercentFromBlocks(quint64 total, quint64 free, quint64 available);

} // namespace lumivo
