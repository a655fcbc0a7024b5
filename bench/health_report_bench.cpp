// Cost of one health report (built for every heartbeat, relay hello and GET /health), with the
// network facts cached and with the caches cleared, and how many child processes each one starts.
// A router diagnosis is cached first, as on a running agent (a real one would reach the network).
#include "channel/system_channel.h"
#include "base/process.h"
#include "app/remote_agent.h"
#include "network/network_identity.h"
#include "network/router_info_cache.h"
#include "server/health_router.h"
#include "server/health_report.h"

#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

lumivo::RemoteAgent& agent()
{
    static lumivo::SystemChannel channel;
    static lumivo::RemoteAgent instance(channel);
    return instance;
}

void healthReport(benchmark::State& state, bool warm)
{
    const quint64 spawnedBefore = lumivo::processSpawnCount();
    QCoro::waitFor(agent().health().healthPayload()); // fill the caches once
    const quint64 spawnedWarmUp = lumivo::processSpawnCount();
    for (auto _ : state) {
        if (!warm) {
            state.PauseTiming();
            lumivo::NetworkIdentity::instance().resetCaches();
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(QCoro::waitFor(agent().health().healthPayload()));
    }
    state.counters["processes_per_report"] = benchmark::Counter(
        static_cast<double>(lumivo::processSpawnCount() - spawnedWarmUp), benchmark::Counter::kAvgIterations);
    state.counters["warm_up_processes"] = static_cast<double>(spawnedWarmUp - spawnedBefore);
}

void BM_HealthReportWarm(benchmark::State& state) { healthReport(state, true); }
void BM_HealthReportCold(benchmark::State& state) { healthReport(state, false); }

// The router member alone: the cached record read and shaped, as each report does.
void BM_HealthRouterMember(benchmark::State& state)
{
    const lumivo::RouterSettings settings = lumivo::routerSettings(nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            lumivo::healthRouterMember(lumivo::RouterInfoCache::instance().routerInfoForHealth(settings)));
}

BENCHMARK(BM_HealthReportWarm)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HealthRouterMember)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HealthReportCold)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QGuiApplication app(argc, argv);
    lumivo::RouterInfoCache::instance().setDiagnosisForTests(
        [](lumivo::RouterSettings) -> QCoro::Task<lumivo::RouterInfo> {
            lumivo::RouterInfo info;
            info.gateway = QStringLiteral("192.168.0.1");
            info.verdict = QStringLiteral("ok");
            info.vendor = QStringLiteral("iptime");
            co_return info;
        });
    QCoro::waitFor(lumivo::RouterInfoCache::instance().refreshRouterInfo({}));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
