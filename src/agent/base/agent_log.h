#pragma once
// The agent's own record on disk or in the journal: history entries and warnings, so a technician
// can read what happened while nobody watched. Started by systemd (its journal holds stderr), the
// lines go to stderr with the journal's "<N>" priority prefixes; otherwise to a file that rotates
// at a bounded size over a few files. Texts set as secrets (the device token) are never written.
#include <QFile>
#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivo {

// The journal's priorities (syslog numbers).
enum class LogLevel { Error = 3, Warning = 4, Notice = 5, Info = 6, Debug = 7 };

// "error", "warn" (or "warning"), "info", "debug"; nullopt for anything else.
std::optional<LogLevel> parseLogLevel(const QString& text);
// A history entry's level ("error", "warn", "ok", "info") as a log level.
LogLevel historyLogLevel(const QString& entryLevel);

struct LogFileLimits {
    qint64 maxBytes = 1024 * 1024; // a file is rotated once it grows past this
    int keptFiles = 3;             // rotated files kept beside the current one (.1 newest)
};

class AgentLog {
public:
    // Whether stderr is the journal's stream: JOURNAL_STREAM names its device and inode.
    static bool journalHoldsStderr();
    // $XDG_STATE_HOME (else ~/.local/state) + "/lumivo-remote-agent/agent.log".
    static QString defaultFile(const QString& home);

    // Lines at `threshold` or more urgent go to the journal's stream on `journalFd`.
    AgentLog(LogLevel threshold, int journalFd);
    // Lines at `threshold` or more urgent go to `file` (its folder is made owner-only).
    AgentLog(LogLevel threshold, const QString& file, LogFileLimits limits = {});
    ~AgentLog();
    AgentLog(const AgentLog&) = delete;
    AgentLog& operator=(const AgentLog&) = delete;

    void write(LogLevel level, const QString& text);
    // Texts replaced by "***" wherever they appear (empty ones are ignored).
    void setSecrets(const QStringList& secrets);
    LogLevel threshold() const { return m_threshold; }
    bool toJournal() const { return m_journalFd >= 0; }
    // Where the lines go, for the start-up line: "the journal" or the file's path.
    QString destination() const;

    // The process-wide log the history and Qt's messages reach (nullptr: none). While one is
    // installed, Qt's messages go through it: to the journal alone, or to the file and stderr.
    static void install(AgentLog* log);
    static AgentLog* installed();

private:
    // Appends to m_path, readable by its owner only.
    void openFile();
    void rotate();
    void writeJournal(LogLevel level, const QString& text);
    void writeFile(LogLevel level, const QString& text);

    LogLevel m_threshold;
    int m_journalFd = -1;
    QString m_path;
    LogFileLimits m_limits;
    QFile m_file;
    QStringList m_secrets;
    // Qt's messages come from any thread (GStreamer's among them).
    QRecursiveMutex m_mutex;
};

// Installs a log for a scope and removes it at the end.
class ScopedAgentLog {
public:
    explicit ScopedAgentLog(AgentLog& log) { AgentLog::install(&log); }
    ~ScopedAgentLog() { AgentLog::install(nullptr); }
    ScopedAgentLog(const ScopedAgentLog&) = delete;
    ScopedAgentLog& operator=(const ScopedAgentLog&) = delete;
};

} // namespace lumivo
