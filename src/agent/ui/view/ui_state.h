#pragma once
// Everything the on-site screens show, read from the agent in one go after each change
// notification. The screens never reach into the agent themselves.
#include "base/agent_config.h"
#include "base/history.h"
#include "base/json.h"
#include "ui/shell/shell_rules.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace lumivo {
class RemoteAgent;
}

namespace lumivo::ui {

struct UiState {
    // --- window requests and the control gate
    ShellInputs shell;
    QString codePromptCode;
    int codeRemainingSeconds = 0;
    QString consentRequester;
    int consentRemainingSeconds = 0;
    bool bannerMinimized = false;
    bool endRequested = false;
    std::optional<QString> bannerNotice;
    bool bannerNoticeActive = false;
    // A live WebRTC session keeps the scene even while the gate counts control as ended.
    bool rtcConnected = false;

    // --- the console
    std::optional<AgentConfig> config;
    QString status;
    std::optional<QString> lastError;
    std::optional<QString> notice;
    bool internetOnline = true;
    std::optional<bool> accessibilityTrusted;
    std::optional<bool> screenRecordingGranted;
    std::optional<bool> sleepDisabled;
    QStringList sleepStillPossible; // Korean source texts
    QList<Json> schedules;
    QString scheduleVenueName;
    QList<AgentHistoryEntry> history; // newest first
    std::optional<QString> availableVersion;
    std::optional<double> updateProgress;
    std::optional<QString> updateStatus;
    QString linkType;
    std::optional<QString> currentIp;
    std::optional<QString> currentMac;
    std::optional<quint16> httpPort;

    // --- the settings page and the Wake-on-LAN tools
    Json watched = Json::array(); // per program {"name", "path", "running", "autoStart"}
    QString wolArmed;
    QString effectiveRemoteMode;
};

// Reads the state. The gate's code getters drop a lapsed code, which notifies once more.
UiState readUiState(RemoteAgent& agent);

} // namespace lumivo::ui
