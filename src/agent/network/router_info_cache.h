#pragma once
// The last router diagnosis, kept for the life of the process so the health report (on every
// heartbeat) and the console can show it without waiting for a new one.
#include "network/router_diagnosis.h"

#include <QString>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class RouterInfoCache {
public:
    static RouterInfoCache& instance();

    // The last stored record, possibly none.
    std::optional<RouterInfo> cachedRouterInfo() const { return m_info; }
    // Whether a background diagnosis is running.
    bool routerInfoRefreshing() const { return m_refreshing; }

    // Runs a diagnosis now, stores it with the current time and returns it.
    QCoro::Task<RouterInfo> refreshRouterInfo(RouterSettings settings);

    // The cached record immediately; when it is missing or older than 30 minutes, starts one
    // background diagnosis (never a second while one runs) whose result replaces the cache.
    std::optional<RouterInfo> routerInfoForHealth(const RouterSettings& settings);

    // Tests replace the diagnosis (an empty function restores the real one) and forget the cache.
    using Diagnosis = std::function<QCoro::Task<RouterInfo>(RouterSettings)>;
    void setDiagnosisForTests(Diagnosis diagnosis) { m_diagnosis = std::move(diagnosis); }
    void resetForTests();

private:
    RouterInfoCache() = default;
    QCoro::Task<RouterInfo> diagnose(RouterSettings settings);
    QCoro::Task<> refreshInBackground(RouterSettings settings);
    void store(const RouterInfo& info);

    std::optional<RouterInfo> m_info;
    qint64 m_storedAtMs = 0; // agent clock, monotonic
    bool m_refreshing = false;
    Diagnosis m_diagnosis;
};

} // namespace lumivo
