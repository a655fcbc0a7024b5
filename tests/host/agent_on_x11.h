#pragma once
// A real agent whose system channel is served by the X11 host, on a private Xvfb with two
// 1920 x 1080 monitors side by side, its LAN API on a free loopback port. DISPLAY names the
// Xvfb for code that reads it (the WebRTC engine captures that server).
#include "backends/x11/x11_host.h"
#include "app/remote_agent.h"
#include "host_channel.h"
#include "lan/local_api.h"
#include "test_support.h"
#include "x_client.h"
#include "xvfb.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>

namespace lumivo::test {

class AgentOnTwoMonitors : public ::testing::Test {
protected:
    void SetUp() override
    {
        xvfb = std::make_unique<Xvfb>(XvfbOptions{3840, 1080, 24});
        xvfb->setMonitors(Xvfb::sideBySide());
        displayVariable = std::make_unique<ScopedDisplayVariable>(xvfb->display());
        host = host::x11::X11Host::open(xvfb->display());
        ASSERT_TRUE(host);
        host->registerMethods(hostChannel);
        channel.setHostHandler(&hostChannel);
        client = std::make_unique<XClient>(xvfb->display());
    }

    void TearDown() override
    {
        agent.reset();
        client.reset();
        host.reset();
        displayVariable.reset();
        xvfb.reset();
    }

    // Starts a paired agent; `prepare` runs on it before start().
    void startAgent(const char* deviceId, const char* token, const std::map<std::string, std::string>& extra = {},
                    const std::function<void(RemoteAgent&)>& prepare = {})
    {
        home.writeLoopbackAgentConfig(deviceId, token, extra);
        agent = std::make_unique<RemoteAgent>(channel);
        if (prepare)
            prepare(*agent);
        run(agent->start());
        ASSERT_TRUE(agent->localApi().httpPort().has_value());
        port = *agent->localApi().httpPort();
    }

    TempHome home;
    std::unique_ptr<Xvfb> xvfb;
    std::unique_ptr<ScopedDisplayVariable> displayVariable;
    host::HostChannel hostChannel;
    std::unique_ptr<host::x11::X11Host> host;
    SystemChannel channel;
    std::unique_ptr<XClient> client;
    std::unique_ptr<RemoteAgent> agent;
    quint16 port = 0;
};

} // namespace lumivo::test
