#pragma once
// The logic's entries, called by the host once it has created the application and the channel.
#include "app/launch_options.h"

#include <memory>

class QGuiApplication;

namespace lumivo {

class SystemChannel;
class SystemClipboard;

namespace webrtc::gst {
class LiveScreenFactory;
}

// What the host hands the logic besides the system channel.
struct HostServices {
    // The live picture for screen sessions; null when the host has no display to capture.
    std::shared_ptr<webrtc::gst::LiveScreenFactory> liveScreen;
    // The desktop's clipboard when the toolkit's cannot reach it (Wayland); null: the toolkit's.
    std::shared_ptr<SystemClipboard> clipboard;
};

// Takes the single-instance lock (a later copy asks the running one to show its console, says so
// on stderr and returns 0), creates the agent, starts it without waiting, prints the start-up line
// once it is up and runs the event loop. Returns the process exit code.
int runAgent(QGuiApplication& app, SystemChannel& channel, const LaunchOptions& options, HostServices services);

// The one-shot forms (--pair, --quit), run on a plain core application. Returns the exit code.
int runOneShot(const LaunchOptions& options);

} // namespace lumivo
