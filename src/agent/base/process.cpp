/*
 * Starts child processes with explicit argument lists and counts every start attempt. runProcess
 * is the coroutine the others build on: it starts the program, arms a single-shot timer that kills
 * it at the limit, awaits finished and then collects both output streams. commandOutput reduces
 * that to the UTF-8 standard output of a clean run, and the two detached starters hand the child
 * off without waiting.
 */
#include "base/process.h"

#include <QProcess>
#include <QTimer>
#include <qcorosignal.h>

#include <atomic>
#include <memory>

namespace lumivo {
namespace {
std::atomic<quint64> g_spawned{0};
}

QCoro::Task<ProcessResult> runProcess(const QString& program, const QStringList& arguments,
                                      std::chrono::milliseconds timeLimit)
{
    ProcessResult result;
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    // Standard input reads from the null device, so a child that reads input sees end of file
    // instead of waiting.
    process->setStandardInputFile(QProcess::nullDevice());

    // Connect before starting: a failure to start is reported by a signal that nobody would
    // otherwise be waiting for.
    bool failedToStart = false;
    QObject::connect(process.get(), &QProcess::errorOccurred, process.get(), [&failedToStart](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart)
            failedToStart = true;
    });

    // Counted before the start, so failed attempts count too.
    ++g_spawned;
    process->start();
    // waitForStarted(-1) blocks this thread with no limit until the start succeeds or fails.
    if (!process->waitForStarted(-1) || failedToStart)
        co_return result;
    result.started = true;

    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, process.get(), [&result, p = process.get()] {
        result.timedOut = true;
        p->kill();
    });
    limit.start(timeLimit);

    // A process that has already ended would not emit finished again, so the wait is skipped.
    if (process->state() != QProcess::NotRunning)
        co_await qCoro(process.get(), &QProcess::finished);
    limit.stop();

    result.standardOutput = process->readAllStandardOutput();
    result.standardError = process->readAllStandardError();
    // A crashed or killed child gets -1, so a timed-out run never reads as exit code 0.
    result.exitCode = process->exitStatus() == QProcess::NormalExit ? process->exitCode() : -1;
    co_return result;
}

QCoro::Task<std::optional<QString>> commandOutput(const QString& program, const QStringList& arguments,
                                                  std::chrono::milliseconds timeLimit)
{
    const ProcessResult result = co_await runProcess(program, arguments, timeLimit);
    if (!result.succeeded())
        co_return std::nullopt;
    co_return result.outputText();
}

bool startDetached(const QString& program, const QStringList& arguments)
{
    ++g_spawned;
    return QProcess::startDetached(program, arguments);
}

std::optional<QString> launchDetached(const QString& path, const QStringList& arguments,
                                      const QStringList& environment)
{
    ++g_spawned;
    QProcess process;
    process.setProgram(path);
    process.setArguments(arguments);
    if (!environment.isEmpty()) {
        QProcessEnvironment settings = QProcessEnvironment::systemEnvironment();
        for (const QString& setting : environment)
            settings.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
        process.setProcessEnvironment(settings);
    }
    if (process.startDetached())
        return std::nullopt;
    const QString reason = process.errorString();
    return reason.isEmpty() ? QStringLiteral("could not start ") + path : reason;
}

quint64 processSpawnCount() { return g_spawned.load(); }

} // namespace lumivo
