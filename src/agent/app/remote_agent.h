#pragma once
// The one central, observable agent object. It owns the configuration record, the status, the
// history and one object per subsystem; the user interface watches changed().
#include "app/agent_status.h"
#include "app/agent_timers.h"
#include "base/agent_context.h"
#include "base/history.h"
#include "l10n/app_lang.h"

#include <QDateTime>
#include <QObject>
#include <memory>
#include <optional>
#include <set>

#include <qcorotask.h>

namespace lumivo {

class ApiClient;
class BackgroundTasks;
class CapturePipeline;
class Clipboard;
class ControlGate;
class Dispatcher;
class FileTransfer;
class HealthReport;
class LinkStatus;
class LocalApi;
class Pairing;
class Permissions;
class Poller;
class Relay;
class RemoteInput;
class ScreenshotLog;
class SystemChannel;
class Updater;
class Watchdog;
class ZeroTouchPairing;
namespace webrtc {
class Engine;
class SessionSlot;
class WebRtcSession;
} // namespace webrtc

// Which periodic timers a configuration runs.
std::set<TimerId> plannedTimers(const AgentConfig& config);

class RemoteAgent : public QObject, public AgentContext {
    Q_OBJECT

public:
    explicit RemoteAgent(SystemChannel& channel, QObject* parent = nullptr);
    ~RemoteAgent() override;

    // --- configuration and status
    const AgentConfig* config() const override { return m_config ? &*m_config : nullptr; }
    const AgentConfig& reloadConfig() override;
    const AgentConfig& ensureConfig() override;
    AgentStatus status() const { return m_status; }
    const std::optional<QString>& lastError() const override { return m_lastError; }
    void setLastError(const std::optional<QString>& text) override { m_lastError = text; }
    const std::optional<QString>& notice() const { return m_notice; }
    void setNotice(const QString& text) { m_notice = text; }
    const QDateTime& startedAt() const { return m_startedAt; }
    const std::optional<QString>& currentIp() const { return m_currentIp; }
    const std::optional<QString>& currentMac() const { return m_currentMac; }

    // --- history
    void addHistory(const QString& message, const QString& entryLevel = level::info) override;
    void clearHistory();
    const QList<AgentHistoryEntry>& history() const { return m_history.entries(); }
    void notify() override { emit changed(); }

    // --- settings operations of the console (each throws when the file cannot be written)
    void setCodeRequired(bool on);
    void setConsentRequired(bool on);
    void setRemoteSettings(const QString& internalUrl, const QString& mode);
    void setLanguage(AppLang lang);

    // --- lifecycle
    QCoro::Task<> start();
    QCoro::Task<> restart();
    void registerNativeHandlers();
    void ensureAutostart();
    const AgentTimers& timers() const { return m_timers; }
    // Work started without waiting; tests wait for it before looking at the results.
    BackgroundTasks& background() { return m_background; }
    // Subsystems register the work of their periodic timer; a timer without work is not started.
    void setTimerTask(TimerId id, AgentTimers::Tick task) { m_timerTasks[id] = std::move(task); }

    // --- subsystems
    ApiClient& api() { return m_api; }
    LinkStatus& link() { return m_link; }
    HealthReport& health() { return m_health; }
    Dispatcher& dispatcher() { return m_dispatcher; }
    Poller& poller() { return m_poller; }
    Relay& relay() { return m_relay; }
    LocalApi& localApi() { return m_localApi; }
    ControlGate& gate() { return m_gate; }
    CapturePipeline& capture() { return m_capture; }
    RemoteInput& input() { return m_input; }
    Clipboard& clipboard() { return m_clipboard; }
    FileTransfer& files() { return m_files; }
    Permissions& permissions() { return m_permissions; }
    Watchdog& watchdog() { return m_watchdog; }
    Updater& updater() { return m_updater; }
    webrtc::SessionSlot& rtc() { return m_rtc; }
    // The live WebRTC screen session, or none.
    const std::shared_ptr<webrtc::WebRtcSession>& rtcSession() const;
    // The engine WebRTC sessions are made with; without one, offers fail after the gates.
    void setWebRtcEngine(std::unique_ptr<webrtc::Engine> engine);

    // --- operations the console calls
    QCoro::Task<> pairWithInstallCode(const QString& code, const QString& name);
    bool watchdogHalted() const;
    ZeroTouchPairing& zeroTouch() { return m_zeroTouch; }

    // --- window state
    bool homeWindowOpen() const { return m_homeWindowOpen; }
    bool settingsOpen() const { return m_settingsOpen; }
    void openHomeWindow();
    void openSettings();
    void closeSettings();
    void onWindowHidden();

signals:
    void changed();

private:
    QCoro::Task<> runStartSteps();
    void startTimer(TimerId id, std::chrono::milliseconds period);
    void saveAndReload(const ConfigUpdates& updates);
    QCoro::Task<> silentUpdateCheck();
    // The tray's install: its failures are in the history already.
    QCoro::Task<> installAvailableUpdateQuietly();
    // The subsystems, built in remote_agent.cpp; the references below name its members.
    struct Parts;

    SystemChannel& m_channel;
    std::optional<AgentConfig> m_config;
    AgentStatus m_status = AgentStatus::Starting;
    std::optional<QString> m_lastError;
    std::optional<QString> m_notice;
    QDateTime m_startedAt;
    std::optional<QString> m_currentIp;
    std::optional<QString> m_currentMac;
    History m_history;
    AgentTimers m_timers;
    std::map<TimerId, AgentTimers::Tick> m_timerTasks;
    bool m_homeWindowOpen = false;
    bool m_settingsOpen = false;
    bool m_nativeHandlersRegistered = false;

    // Declared after the state they read, so they are built after it and destroyed before it.
    std::unique_ptr<Parts> m_parts;
    BackgroundTasks& m_background;
    ApiClient& m_api;
    LinkStatus& m_link;
    ControlGate& m_gate;
    CapturePipeline& m_capture;
    RemoteInput& m_input;
    Clipboard& m_clipboard;
    FileTransfer& m_files;
    Permissions& m_permissions;
    Watchdog& m_watchdog;
    Updater& m_updater;
    webrtc::SessionSlot& m_rtc;
    HealthReport& m_health;
    ScreenshotLog& m_screenshotLog;
    Dispatcher& m_dispatcher;
    Poller& m_poller;
    Relay& m_relay;
    Pairing& m_pairing;
    ZeroTouchPairing& m_zeroTouch;
    LocalApi& m_localApi;
};

} // namespace lumivo
