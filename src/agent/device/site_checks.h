#pragma once
// The site's signs of trouble, checked from the watchdog pass: low disk space, error lines in
// kiosk logs, and whether the internet answers; the first two are reported to the server as alerts.
#include "base/agent_context.h"
#include "base/json.h"
#include "device/device_hooks.h"

#include <QString>
#include <map>

#include <qcorotask.h>

namespace lumivo {

// Free space below this percentage is low.
inline constexpr double kLowDiskFreePercent = 10;

class SiteChecks {
public:
    SiteChecks(AgentContext& agent, DeviceHooks& hooks) : m_agent(agent), m_hooks(hooks) {}

    // Posts one alert; never fails. Dropped when the agent is not paired.
    QCoro::Task<> reportAlert(QString type, QString title, QString body, Json context);
    // Starts reportAlert without waiting for it.
    void raiseAlert(const QString& type, const QString& title, const QString& body, const Json& context);

    QCoro::Task<> checkDisk();
    QCoro::Task<> checkKioskLog(Json entry);
    QCoro::Task<> refreshInternet();

    bool lowDiskAlerted() const { return m_lowDiskAlerted; }

private:
    AgentContext& m_agent;
    DeviceHooks& m_hooks;
    // Per log file: the length already examined.
    std::map<QString, qint64> m_logPositions;
    bool m_lowDiskAlerted = false;
};

} // namespace lumivo
