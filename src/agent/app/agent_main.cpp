#include "app/agent_main.h"

#include "app/remote_agent.h"
#include "app/single_instance.h"
#include "ui/app/agent_ui.h"
#include "webrtc/gst/gst_engine.h"

#include <QGuiApplication>

namespace lumivo {

int runAgent(QGuiApplication& app, SystemChannel& channel)
{
    SingleInstanceLock lock;
    if (!lock.acquire())
        return 0;

    // Closing or hiding the window never ends the agent.
    app.setQuitOnLastWindowClosed(false);

    RemoteAgent agent(channel);
    agent.setWebRtcEngine(webrtc::createGstEngine(channel));
    QCoro::Task<> starting = agent.start();
    // The interface runs while start-up proceeds; without it (no QML modules) the agent still runs.
    ui::AgentUi ui(agent, channel);
    ui.mountWhenNeeded();
    return app.exec();
}

} // namespace lumivo
