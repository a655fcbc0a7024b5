// STUN and TURN server names turned into addresses before the engine sees them: the host in each
// kind of URL, the rewritten configuration, and servers left out when their names do not resolve
// or do not resolve in time.
#include "test_support.h"
#include "webrtc/ice_server_addresses.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/shared_answer.h"

#include <gtest/gtest.h>

#include <map>

using namespace lumivo;
using namespace lumivo::test;
using namespace lumivo::webrtc;

namespace {

// The scheme is matched without case. The host loses a leading "//", its port, its query and its
// IPv6 brackets, while an unbracketed IPv6 address is taken whole. An unclosed bracket, another
// scheme, a missing scheme or empty text give an empty host.
TEST(IceServerAddresses, HostOfEachKindOfUrl)
{
    const std::pair<const char*, const char*> cases[] = {
        {"stun:stun.example.org:19302", "stun.example.org"},
        {"stun:stun.example.org", "stun.example.org"},
        {"STUN:Stun.Example.org:3478", "Stun.Example.org"},
        {"stun://stun.example.org:3478", "stun.example.org"},
        {"stuns:stun.example.org:5349", "stun.example.org"},
        {"turn:turn.example.org:3478?transport=udp", "turn.example.org"},
        {"turns:turn.example.org?transport=tcp", "turn.example.org"},
        {"stun:127.0.0.1:3478", "127.0.0.1"},
        {"stun:[2001:db8::1]:3478", "2001:db8::1"},
        {"turn:[::1]?transport=udp", "::1"},
        {"stun:2001:db8::1", "2001:db8::1"},
        {"stun:[2001:db8::1", ""},
        {"http://example.org", ""},
        {"stun.example.org", ""},
        {"", ""},
    };
    for (const auto& [url, host] : cases)
        EXPECT_EQ(iceUrlHost(QString::fromLatin1(url)), QString::fromLatin1(host)) << url;
}

// Only the host changes; scheme, "//", port and query stay, and IPv6 addresses get brackets. A URL
// of another scheme comes back unchanged.
TEST(IceServerAddresses, UrlWithAnAddressInPlaceOfItsName)
{
    const QHostAddress v4(QStringLiteral("192.0.2.7"));
    const QHostAddress v6(QStringLiteral("2001:db8::7"));
    const std::tuple<const char*, QHostAddress, const char*> cases[] = {
        {"stun:stun.example.org:19302", v4, "stun:192.0.2.7:19302"},
        {"stun:stun.example.org", v4, "stun:192.0.2.7"},
        {"stun://stun.example.org:3478", v4, "stun://192.0.2.7:3478"},
        {"turn:turn.example.org:3478?transport=udp", v4, "turn:192.0.2.7:3478?transport=udp"},
        {"turns:turn.example.org:5349?transport=tcp", v6, "turns:[2001:db8::7]:5349?transport=tcp"},
        {"stun:stun.example.org", v6, "stun:[2001:db8::7]"},
        {"stun:[2001:db8::1]:3478", v4, "stun:192.0.2.7:3478"},
        {"http://example.org", v4, "http://example.org"},
    };
    for (const auto& [url, address, expected] : cases)
        EXPECT_EQ(withIceUrlHost(QString::fromLatin1(url), address), QString::fromLatin1(expected)) << url;
}

// A resolver with known names. "silent.example" never answers until the test lets it go.
class IceServerLookup : public ::testing::Test {
protected:
    // Delays run at a tenth of their length, so the lookup deadline for the silent host passes
    // quickly.
    void SetUp() override { AgentClock::instance().setDelayScale(0.1); }
    void TearDown() override
    {
        // Releasing `silence` lets the waiting lookup finish after the test, and the clock reset
        // keeps the scale from leaking into other tests.
        silence->complete(true);
        AgentClock::instance().reset();
    }

    // Each call records the name asked for. Known names answer at once, unknown names answer
    // nullopt, and silent.example waits on `silence`.
    HostLookup lookup()
    {
        return [this](QString host) {
            asked.push_back(host.toStdString());
            const auto known = addresses.find(host.toStdString());
            if (host == u"silent.example")
                return waitFor(silence);
            return answer(known == addresses.end() ? std::nullopt
                                                   : std::optional(QHostAddress(QString::fromLatin1(known->second))));
        };
    }

    static QCoro::Task<std::optional<QHostAddress>> answer(std::optional<QHostAddress> address) { co_return address; }
    // Answers only once `release` completes, which here happens in TearDown, after the lookup
    // deadline has passed.
    static QCoro::Task<std::optional<QHostAddress>> waitFor(std::shared_ptr<SharedAnswer> release)
    {
        co_await SharedAnswer::wait(release);
        co_return QHostAddress(QStringLiteral("192.0.2.99"));
    }

    // Parses the configuration, rewrites it with the fixture's lookup under the rtcIceServerLookup
    // deadline, and runs the task to completion.
    Json resolved(const char* configuration)
    {
        return run(withIceServerAddresses(Json::parse(configuration), lookup(), delays::rtcIceServerLookup));
    }

    std::map<std::string, const char*> addresses = {
        {"stun.example.org", "192.0.2.10"}, {"turn.example.org", "192.0.2.20"}, {"v6only.example", "2001:db8::2"}};
    std::shared_ptr<SharedAnswer> silence = std::make_shared<SharedAnswer>();
    std::vector<std::string> asked;
};

// Names become addresses. A server loses the URLs that do not resolve in time, and it is dropped
// when none remain, as with the nowhere and silent entries. The legacy "url" key is resolved as
// well. Address-only URLs, an empty list, entries that are not objects and other keys pass through
// as they are.
TEST_F(IceServerLookup, NamesBecomeAddressesAndServersThatDoNotResolveInTimeAreLeftOut)
{
    const Json configuration = resolved(R"({"iceServers":[
        {"urls":"stun:stun.example.org:19302"},
        {"username":"u","urls":["turn:turn.example.org:3478?transport=udp","turns:turn.example.org:5349"],"credential":"c"},
        {"urls":"stun:127.0.0.1:3478"},
        {"urls":["stun:nowhere.example:3478","stun:[2001:db8::1]:3478"]},
        {"urls":"stun:nowhere.example"},
        {"urls":"turn:silent.example:3478","username":"u","credential":"c"},
        {"url":"stun:v6only.example:3478"},
        {"urls":[]},
        "not a server"
    ],"sdpSemantics":"unified-plan"})");

    EXPECT_EQ(configuration.dump(), Json::parse(R"({"iceServers":[
        {"urls":"stun:192.0.2.10:19302"},
        {"username":"u","urls":["turn:192.0.2.20:3478?transport=udp","turns:192.0.2.20:5349"],"credential":"c"},
        {"urls":"stun:127.0.0.1:3478"},
        {"urls":["stun:[2001:db8::1]:3478"]},
        {"url":"stun:[2001:db8::2]:3478"},
        {"urls":[]},
        "not a server"
    ],"sdpSemantics":"unified-plan"})")
                                        .dump());
    // Each name once, addresses never.
    EXPECT_EQ(asked, (std::vector<std::string>{"stun.example.org", "turn.example.org", "nowhere.example",
                                               "silent.example", "v6only.example"}));
}

// Configurations with no names to resolve, a non-list iceServers or a non-object top level come
// back unchanged.
TEST_F(IceServerLookup, WithoutNamesNothingIsLookedUp)
{
    const char* configurations[] = {
        R"({"iceServers":[{"urls":"stun:127.0.0.1:3478"},{"urls":["turn:[::1]:3478"],"username":"u"}]})",
        R"({"iceServers":[]})",
        R"({"sdpSemantics":"unified-plan"})",
        R"({"iceServers":"stun:stun.example.org"})",
        R"([])",
    };
    for (const char* configuration : configurations)
        EXPECT_EQ(resolved(configuration).dump(), Json::parse(configuration).dump());
    // `asked` belongs to one fixture shared by the whole loop, so it stays empty only if none of
    // the five configurations looked anything up.
    EXPECT_TRUE(asked.empty());
}

} // namespace
