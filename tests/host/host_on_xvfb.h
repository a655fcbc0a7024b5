#pragma once
// The fixture of the host's X11 suites: one Xvfb, an X client on it and the X11 host over it,
// shared by every test of a suite, started before its first test and stopped after its last.
#include "host_under_test.h"
#include "x_client.h"
#include "xvfb.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace lumivo::test {

class HostOnXvfb : public ::testing::Test {
protected:
    // For the suite's SetUpTestSuite: starts the server (split into `monitors` when given) and the
    // client, lets `prepare` draw on the client, then opens the host.
    static void startSuite(XvfbOptions options = {}, const std::vector<XvfbMonitor>& monitors = {},
                           const std::function<void(XClient&)>& prepare = {})
    {
        xvfb = std::make_unique<Xvfb>(std::move(options));
        if (!monitors.empty())
            xvfb->setMonitors(monitors);
        client = std::make_unique<XClient>(xvfb->display());
        if (prepare)
            prepare(*client);
        host = std::make_unique<HostUnderTest>(xvfb->display());
    }

    static void TearDownTestSuite()
    {
        host.reset();
        client.reset();
        xvfb.reset();
    }

    static inline std::unique_ptr<Xvfb> xvfb;
    static inline std::unique_ptr<XClient> client;
    static inline std::unique_ptr<HostUnderTest> host;
};

} // namespace lumivo::test
