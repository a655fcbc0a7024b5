#pragma once
// Child processes, always with an argument list and never through a shell.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

struct ProcessResult {
    bool started = false;  // false: the program could not be run at all
    bool timedOut = false; // killed after the time limit
    int exitCode = -1;
    QByteArray standardOutput;
    QByteArray standardError;

    bool succeeded() const { return started && !timedOut && exitCode == 0; }
    QString outputText() const { return QString::fromUtf8(standardOutput); }
};

// Runs `program` (looked up on PATH) with `arguments`, collecting its output. Never throws.
QCoro::Task<ProcessResult> runProcess(const QString& program, const QStringList& arguments,
                                      std::chrono::milliseconds timeLimit = std::chrono::seconds(30));

// The standard output of `program` when it ran to a normal end (exit code 0 within the limit),
// else none.
QCoro::Task<std::optional<QString>> commandOutput(const QString& program, const QStringList& arguments,
                                                  std::chrono::milliseconds timeLimit);

// Starts `program` so that it outlives the agent. Returns whether it was started.
bool startDetached(const QString& program, const QStringList& arguments);

// Starts the program at `path` detached, with `arguments` as given, in the agent's environment
// (with the NAME=VALUE settings of `environment` on top) and working folder. Returns the failure
// text, or none when it started.
std::optional<QString> launchDetached(const QString& path, const QStringList& arguments,
                                      const QStringList& environment = {});

// How many child processes this process has started so far (for cost checks on hot paths).
quint64 processSpawnCount();

} // namespace lumivo
