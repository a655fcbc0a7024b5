#pragma once
// The logic's entry, called by the host once it has created the application and the channel.
class QGuiApplication;

namespace lumivo {

class SystemChannel;

// Takes the single-instance lock (a second copy returns 0 at once, silently), creates the agent,
// starts it without waiting and runs the event loop. Returns the process exit code.
int runAgent(QGuiApplication& app, SystemChannel& channel);

} // namespace lumivo
