#pragma once
// RemoteAgent's private part: one object per subsystem. Only remote_agent.cpp and the agent's
// own start-up code include it.
#include "app/remote_agent.h"
#include "base/background_tasks.h"
#include "commands/dispatcher.h"
#include "device/device_hooks.h"
#include "device/permissions.h"
#include "device/watchdog.h"
#include "lan/local_api.h"
#include "network/link_status.h"
#include "remote/capture_pipeline.h"
#include "remote/clipboard.h"
#include "remote/control_gate.h"
#include "remote/file_transfer.h"
#include "remote/remote_input.h"
#include "server/api_client.h"
#include "server/health_report.h"
#include "server/pairing.h"
#include "server/polling.h"
#include "server/relay.h"
#include "server/screenshot_log.h"
#include "server/zero_touch_pairing.h"
#include "update/updater.h"
#include "webrtc/session_slot.h"

namespace lumivo {

// Declared in the order they are built: each takes only what is built before it.
struct RemoteAgent::Parts {
    Parts(RemoteAgent& agent, SystemChannel& channel);
    webrtc::SessionSlot::Callbacks rtcCallbacks(RemoteAgent& agent);
    ServerHooks serverHooks();
    PowerHooks powerHooks();
    DeviceHooks deviceHooks(RemoteAgent& agent);
    update::HttpClients updateHttpClients();

    BackgroundTasks background;
    ApiClient api;
    Updater updater;
    LinkStatus link;
    DeviceHooks watchdogHooks;
    Watchdog watchdog;
    ControlGate gate;
    CapturePipeline capture;
    RemoteInput input;
    Clipboard clipboard;
    FileTransfer files;
    Permissions permissions;
    webrtc::SessionSlot rtc;
    HealthReport health;
    ScreenshotLog screenshotLog;
    RemoteServices remoteServices;
    Dispatcher dispatcher;
    Poller poller;
    Relay relay;
    Pairing pairing;
    ZeroTouchPairing zeroTouch;
    LocalApi localApi;
};

} // namespace lumivo
