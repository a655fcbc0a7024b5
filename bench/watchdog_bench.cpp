// Cost of one watchdog pass with 20 watched programs (10 running, 10 down with automatic start
// off): wall and CPU time and child processes per pass; and one kiosk-log check after 100 MB were
// appended: time and peak memory.
#include "channel/system_channel.h"
#include "base/process.h"
#include "app/remote_agent.h"
#include "device/watch_list.h"
#include "base/background_tasks.h"
#include "device/watchdog.h"

#include <QCoreApplication>
#include <QTcpSocket>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>
#include <sys/resource.h>

namespace {

using lumivo::Json;

// A private HOME with the agent's files, its internet check on a loopback listener, and the
// programs it watches.
struct Site {
    // HOME is set before the agent exists, so its configuration and watch file land in the
    // temporary directory. The listener takes any free loopback port and drops every connection it
    // accepts. The agent's reachability targets point at it, and the update manifest URL is
    // emptied.
    Site()
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        reachable.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&reachable, &QTcpServer::newConnection, &reachable, [this] {
            while (QTcpSocket* socket = reachable.nextPendingConnection())
                socket->deleteLater();
        });
        qputenv("CMS_AGENT_REACHABILITY_TARGETS", "127.0.0.1:" + QByteArray::number(reachable.serverPort()));
        qputenv("CMS_AGENT_UPDATE_MANIFEST_URL", "");
        agent = std::make_unique<lumivo::RemoteAgent>(channel);
        agent->reloadConfig();
        QDir().mkpath(QFileInfo(agent->config()->watchFile).path());

        Json entries = Json::array();
        // Twenty copies of /bin/sleep, each under its own name, lvbench0 to lvbench19. The first
        // ten are started with 3600 seconds and watched with automatic start on; the other ten
        // stay down with automatic start off.
        for (int i = 0; i < 20; ++i) {
            const QString path = home.filePath(QStringLiteral("lvbench%1").arg(i));
            QFile::copy(QStringLiteral("/bin/sleep"), path);
            const bool running = i < 10;
            if (running) {
                auto process = std::make_unique<QProcess>();
                process->start(path, {QStringLiteral("3600")});
                process->waitForStarted();
                programs.push_back(std::move(process));
            }
            entries.push_back({{"name", path.section(u'/', -1).toStdString()},
                               {"path", path.toStdString()},
                               {"args", {"3600"}},
                               {"autoStart", running}});
        }
        lumivo::writeWatchFile(agent->config()->watchFile, Json::object(), entries);
    }
    // The agent is destroyed first, then each program started above is killed and reaped.
    ~Site()
    {
        agent.reset();
        for (auto& process : programs) {
            process->kill();
            process->waitForFinished();
        }
    }

    // Members are destroyed in reverse order, so the agent goes before the channel it was built
    // on, and the temporary HOME is removed last.
    QTemporaryDir home;
    QTcpServer reachable;
    lumivo::SystemChannel channel;
    std::unique_ptr<lumivo::RemoteAgent> agent;
    std::vector<std::unique_ptr<QProcess>> programs;
};

// One site is shared by both benchmarks. It is built on first use, which comes after main has
// created the QCoreApplication.
Site& site()
{
    static Site instance;
    return instance;
}

void BM_WatchdogPass20Programs(benchmark::State& state)
{
    lumivo::RemoteAgent& agent = *site().agent;
    // The untimed warm-up pass and the wait let its background work finish before the spawn count
    // is taken.
    QCoro::waitFor(agent.watchdog().tickWatchdog()); // warm up
    agent.background().waitIdle(std::chrono::seconds(10));
    const quint64 spawnedBefore = lumivo::processSpawnCount();
    for (auto _ : state) {
        QCoro::waitFor(agent.watchdog().tickWatchdog());
        // The internet check the pass started runs beside it; it is part of the pass's cost.
        agent.background().waitIdle(std::chrono::seconds(10));
    }
    int running = 0;
    for (const Json& status : agent.watchdog().watchStatuses())
        running += status.value("running", false) ? 1 : 0;
    state.counters["running"] = running;
    // kAvgIterations divides the processes spawned over all timed passes by the number of
    // iterations, which gives processes per pass.
    state.counters["processes_per_pass"] = benchmark::Counter(
        static_cast<double>(lumivo::processSpawnCount() - spawnedBefore), benchmark::Counter::kAvgIterations);
}

// On Linux, ru_maxrss is the peak resident size of the whole process so far, in kilobytes.
long peakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

void BM_KioskLogCheckAfter100MB(benchmark::State& state)
{
    lumivo::RemoteAgent& agent = *site().agent;
    const QString log = site().home.filePath(QStringLiteral("kiosk.log"));
    const Json entry = {{"name", "kiosk"}, {"logPath", log.toStdString()}};
    QFile(log).open(QIODevice::WriteOnly | QIODevice::Truncate);
    QCoro::waitFor(agent.watchdog().siteChecks().checkKioskLog(entry)); // first sight: from the end
    QByteArray chunk;
    // The chunk holds 10,000 lines, and every thousandth of them (ten in all) is an ERROR line.
    // The loop below appends whole chunks until at least 100 MiB are written.
    for (int i = 0; i < 10000; ++i)
        chunk += i % 1000 == 0 ? "2024-01-01 12:00:00 ERROR sensor timeout on port 3\n"
                               : "2024-01-01 12:00:00 INFO frame rendered in 16 ms, all good\n";
    long peakBefore = 0, peakAfter = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            QFile file(log);
            file.open(QIODevice::Append);
            for (qint64 written = 0; written < 100LL * 1024 * 1024; written += chunk.size())
                file.write(chunk);
        }
        // Appending, and the background work that follows, stay outside the timed part; only the
        // check itself is timed.
        agent.background().waitIdle(std::chrono::seconds(10));
        peakBefore = peakRssKb();
        state.ResumeTiming();
        QCoro::waitFor(agent.watchdog().siteChecks().checkKioskLog(entry));
        state.PauseTiming();
        agent.background().waitIdle(std::chrono::seconds(10));
        // Since ru_maxrss never falls, the growth is above zero only when this check raised the
        // process's highest peak so far. The counters keep the values from the last iteration.
        peakAfter = peakRssKb();
        QFile(log).resize(0);
        QCoro::waitFor(agent.watchdog().siteChecks().checkKioskLog(entry)); // rotation: back to 0
        state.ResumeTiming();
    }
    state.counters["peak_rss_mb"] = static_cast<double>(peakAfter) / 1024;
    state.counters["peak_rss_growth_kb"] = static_cast<double>(peakAfter - peakBefore);
}

} // namespace

BENCHMARK(BM_WatchdogPass20Programs)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
// Three fixed iterations, since each one appends 100 MiB. Process CPU time counts every thread,
// and real time is reported.
BENCHMARK(BM_KioskLogCheckAfter100MB)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

int main(int argc, char** argv)
{
    // The application object exists before any benchmark builds the site and its Qt objects.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
