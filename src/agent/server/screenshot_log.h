#pragma once
#include <qcorotask.h>

namespace lumivo {

class AgentContext;
class ApiClient;
class CapturePipeline;

// The periodic picture of the screen kept in the server's screenshot log.
class ScreenshotLog {
public:
    ScreenshotLog(AgentContext& agent, ApiClient& api, CapturePipeline& capture)
        : m_agent(agent), m_api(api), m_capture(capture)
    {
    }

    // One picture to the server's screenshot log. Never fails.
    QCoro::Task<> upload();

private:
    AgentContext& m_agent;
    ApiClient& m_api;
    CapturePipeline& m_capture;
};

} // namespace lumivo
