#pragma once
// The X11 backend on a channel, as the host executable sets it up, talking to a private Xvfb.
#include "backends/x11/x11_host.h"
#include "host_channel.h"
#include "test_support.h"
#include "xvfb.h"

#include <memory>

namespace lumivo::test {

class HostUnderTest {
public:
    explicit HostUnderTest(const std::string& display) : m_host(host::x11::X11Host::open(display))
    {
        if (m_host)
            m_host->registerMethods(m_channel);
    }

    bool ready() const { return static_cast<bool>(m_host); }

    ChannelReply call(const QString& method, const Json& argument = Json())
    {
        return run(m_channel.handle(method, argument));
    }

    // The answer of a method that must be implemented.
    Json value(const QString& method, const Json& argument = Json())
    {
        ChannelReply reply = call(method, argument);
        if (!reply.implemented)
            throw std::runtime_error(method.toStdString() + " is not implemented");
        return reply.value;
    }

    host::HostChannel& channel() { return m_channel; }
    // The live picture the host hands the WebRTC engine.
    webrtc::gst::LiveScreenFactoryPtr liveScreen() const { return m_host->liveScreen(); }

private:
    host::HostChannel m_channel;
    std::unique_ptr<host::x11::X11Host> m_host;
};

// The bytes under "data" of a capture answer.
inline std::vector<std::uint8_t> imageBytes(const Json& capture)
{
    return capture.at("data").get_binary();
}

} // namespace lumivo::test
