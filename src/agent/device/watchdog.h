#pragma once
// The program watchdog: keeps the registered kiosk programs running, backs off when restarts keep
// failing, raises one "process_down" alert per outage, and drives the site checks every pass.
#include "base/agent_context.h"
#include "base/json.h"
#include "device/device_hooks.h"
#include "device/site_checks.h"

#include <QDateTime>
#include <QString>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>

#include <qcorotask.h>

namespace lumivo {

class ProcessTable;

// The wait before the next start of a program that has had `attempts` starts since it last ran:
// 90, 180, 360, 720, then 1440 seconds.
std::chrono::seconds restartBackOff(int attempts);

class Watchdog {
public:
    Watchdog(AgentContext& agent, DeviceHooks& hooks);

    // --- the watch list
    QCoro::Task<> loadWatchedConfig();
    // Writes `entries` as the list, reloads, notifies, and starts a pass without waiting for it.
    QCoro::Task<> saveWatched(Json entries);
    const Json& watchedEntries() const { return m_entries; }
    // Per entry: {"name", "path", "running", "autoStart"}.
    Json watchedView() const;

    // --- passes
    // One pass unless one is running already (then the request is dropped).
    QCoro::Task<> tickWatchdog();
    // The WatchStatus records of the last pass.
    const Json& watchStatuses() const { return m_statuses; }
    bool busy() const { return m_busy; }
    bool halted() const { return m_halted; }
    bool canStart(const QString& name) const;

    // --- operations of the console, the commands and the LAN API
    QCoro::Task<QString> addWatchedFromPath(QString path);
    QCoro::Task<> removeWatched(QString name, bool stop);
    QCoro::Task<> setWatchedAutoStart(QString name, bool on);
    QCoro::Task<Json> restartWatched(QString name);
    // Stops the watchdog for good and kills every watched program (before a shutdown or reboot).
    QCoro::Task<> killWatched();

    SiteChecks& siteChecks() { return m_checks; }

private:
    QCoro::Task<> tickWatchdogOnce();
    QCoro::Task<> startWatched(Json entry);
    QString watchFile() const;
    Json readDocument() const;
    // Drops `name` from the per-program state, whatever letter case it is kept under.
    void forgetBackOff(const QString& name);
    void forgetAlert(const QString& name);

    AgentContext& m_agent;
    DeviceHooks& m_hooks;
    SiteChecks m_checks;

    Json m_entries = Json::array();
    Json m_statuses = Json::array();
    bool m_busy = false;
    bool m_halted = false;
    std::map<QString, QDateTime> m_lastStartAttempt;
    std::map<QString, int> m_startAttempts;
    std::map<QString, int> m_launchCounts;
    std::map<QString, Json> m_lastActions;
    std::map<QString, QDateTime> m_runningSince;
    std::set<QString> m_downAlerted;
    std::set<QString> m_launchFailureLogged;
};

} // namespace lumivo
