#pragma once
// What every desktop backend answers alike on the channel: the method table, the permission and
// settings answers, built on the few questions each display system answers its own way.
#include "base/json.h"
#include "channel/system_channel.h"
#include "host_backend.h"

#include <qcorotask.h>

namespace lumivo::host {

class HostChannel;

class DesktopHost : public Backend {
public:
    // Adds every method this backend offers; the host must not call them after the backend is gone.
    void registerMethods(HostChannel& channel);

    Json accessibilityStatus() const;
    Json requestAccessibility();
    Json openAccessibilitySettings();
    Json screenRecordingStatus() const;
    Json requestScreenRecording();
    Json openScreenRecordingSettings();
    Json openSleepSettings();

    virtual QCoro::Task<Json> captureScreen(Json argument) = 0;
    virtual Json wakeScreen() = 0;
    virtual Json listDisplays() = 0;
    virtual Json input(const Json& event) = 0;

protected:
    // Whether input can be sent, and whether the screen can be seen.
    virtual bool trusted() const = 0;
    virtual bool granted() const = 0;

private:
    QCoro::Task<ChannelReply> captureReply(Json argument);
};

} // namespace lumivo::host
