/*
 * Copies everything the on-site screens show out of the agent and its parts (control gate,
 * permissions, poller, link status, local API, updater and watchdog) into one UiState value that
 * the caller keeps. The gate's code and consent facts are read first. The console, update and
 * settings fields follow, each through one getter of the part that owns it.
 */
#include "ui/view/ui_state.h"
#include "device/permissions.h"
#include "device/watchdog.h"
#include "lan/local_api.h"
#include "network/link_status.h"
#include "remote/control_gate.h"
#include "server/api_client.h"
#include "server/polling.h"
#include "update/updater.h"

#include "app/remote_agent.h"

namespace lumivo::ui {

UiState readUiState(RemoteAgent& agent)
{
    UiState s;
    ControlGate& gate = agent.gate();
    // codePending looks at the code's expiry first, so the two code facts agree.
    s.shell.codePending = gate.codePending();
    // Copied from codePending instead of being read again, so the two shell flags cannot disagree
    // within one snapshot.
    s.shell.activeSiteCode = s.shell.codePending;
    s.shell.consentOpen = gate.consentPromptOpen();
    s.shell.settingsOpen = agent.settingsOpen();
    s.shell.homeWindowOpen = agent.homeWindowOpen();
    s.shell.controlActive = gate.controlActive();
    s.codePromptCode = gate.codePromptCode();
    s.codeRemainingSeconds = gate.codeRemainingSeconds();
    s.consentRequester = gate.consentRequester();
    s.consentRemainingSeconds = gate.consentRemainingSeconds();
    s.bannerMinimized = gate.bannerMinimized();
    s.endRequested = gate.endRequested();
    s.bannerNotice = gate.bannerNotice();
    s.bannerNoticeActive = gate.bannerNoticeActive();
    s.rtcConnected = gate.rtcConnected();

    // With no configuration, s.config stays nullopt, which lets the screens tell it apart from a
    // default configuration; the pointer is only dereferenced after this check.
    if (agent.config())
        s.config = *agent.config();
    // The agent's status value is turned into display text here, so the screens receive a finished
    // string.
    s.status = statusText(agent.status());
    s.lastError = agent.lastError();
    s.notice = agent.notice();
    s.internetOnline = agent.api().internetOnline();
    s.accessibilityTrusted = agent.permissions().accessibilityTrusted();
    s.screenRecordingGranted = agent.permissions().screenRecordingGranted();
    s.sleepDisabled = agent.permissions().sleepDisabled();
    s.sleepStillPossible = agent.permissions().sleepStillPossible();
    s.schedules = agent.poller().schedules();
    s.scheduleVenueName = agent.poller().scheduleVenueName();
    s.history = agent.history();
    s.linkType = agent.link().linkType();
    s.currentIp = agent.currentIp();
    s.currentMac = agent.currentMac();
    s.httpPort = agent.localApi().httpPort();
    // The three update fields are all taken from the one UpdateState the updater exposes.
    const UpdateState& update = agent.updater().state();
    s.availableVersion = update.availableVersion;
    s.updateProgress = update.updateProgress;
    s.updateStatus = update.updateStatus;
    s.watched = agent.watchdog().watchedView();
    s.wolArmed = agent.link().wolArmed();
    s.effectiveRemoteMode = agent.api().effectiveRemoteMode();
    return s;
}

} // namespace lumivo::ui
