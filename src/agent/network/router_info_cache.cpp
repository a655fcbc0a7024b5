/*
 * Holds one RouterInfo and the monotonic time it was stored. refreshRouterInfo awaits a diagnosis
 * and stores it. routerInfoForHealth answers at once from the cache and starts at most one
 * background run when the record is missing or stale. m_refreshing is the flag shared by these two
 * paths. A foreground refresh does not check that flag, so whichever run stores last sets the
 * record.
 */
#include "network/router_info_cache.h"

#include "base/clock.h"
#include "base/logging.h"

#include <chrono>

namespace lumivo {
namespace {

using namespace std::chrono_literals;

// This is 1,800,000 ms, compared against the monotonic millisecond clock.
constexpr auto kRefreshAge = std::chrono::milliseconds(30min);

} // namespace

RouterInfoCache& RouterInfoCache::instance()
{
    static RouterInfoCache cache;
    return cache;
}

QCoro::Task<RouterInfo> RouterInfoCache::diagnose(RouterSettings settings)
{
    // When a test diagnosis is set, it replaces the real one.
    if (m_diagnosis)
        co_return co_await m_diagnosis(std::move(settings));
    co_return co_await routerDiagnosis(std::move(settings));
}

void RouterInfoCache::store(const RouterInfo& info)
{
    m_info = info;
    // Using monotonic time means a change of the wall clock neither ages the record nor refreshes
    // it.
    m_storedAtMs = AgentClock::instance().monotonicMs();
}

QCoro::Task<RouterInfo> RouterInfoCache::refreshRouterInfo(RouterSettings settings)
{
    const RouterInfo info = co_await diagnose(std::move(settings));
    store(info);
    co_return info;
}

std::optional<RouterInfo> RouterInfoCache::routerInfoForHealth(const RouterSettings& settings)
{
    const qint64 age = AgentClock::instance().monotonicMs() - m_storedAtMs;
    // An age of exactly 30 minutes still counts as fresh.
    if (m_info && age <= kRefreshAge.count())
        return m_info;
    if (!m_refreshing) {
        m_refreshing = true;
        // Started and not awaited: the task frees itself when it ends.
        refreshInBackground(settings);
    }
    // While the refresh runs, callers get the stale record, or none at all.
    return m_info;
}

QCoro::Task<> RouterInfoCache::refreshInBackground(RouterSettings settings)
{
    try {
        const RouterInfo info = co_await diagnose(std::move(settings));
        store(info);
    } catch (...) {
        // A failed background run keeps the previous record; the next report tries again.
        qCInfo(lcNetwork).noquote() << "router diagnosis failed:" << failureText(std::current_exception());
    }
    // The flag is cleared after success and after failure alike, so a later stale call can start
    // another run.
    m_refreshing = false;
}

void RouterInfoCache::resetForTests()
{
    m_info.reset();
    m_storedAtMs = 0;
    m_refreshing = false;
}

} // namespace lumivo
