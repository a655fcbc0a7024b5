// The health report's "router" member: null until a diagnosis is cached, then the cached record
// in the server's shape; reading it never waits, a record older than 30 minutes starts one
// background diagnosis (never two at once), and a failed one keeps the last record.
#include "channel/system_channel.h"
#include "base/clock.h"
#include "app/remote_agent.h"
#include "network/router_info_cache.h"
#include "server/health_report.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A diagnosis the test lets finish (or fail) when it wants, counting how many were started.
struct HeldDiagnosis {
    int started = 0;
    bool release = false;
    bool fail = false;
    RouterSettings lastSettings;
};

QCoro::Task<RouterInfo> heldDiagnosis(HeldDiagnosis* held, RouterSettings settings)
{
    ++held->started;
    held->lastSettings = settings;
    while (!held->release)
        co_await sleepFor(5ms);
    held->release = false;
    if (held->fail)
        throw std::runtime_error("diagnosis failed");
    RouterInfo info;
    info.gateway = u"192.168.0.1"_s;
    info.adminUrl = u"http://192.168.0.1"_s;
    info.publicIp = u"81.0.0.2"_s;
    info.verdict = u"ok"_s;
    info.vendor = u"skb"_s;
    info.routerTitle = u"Router Admin"_s;
    info.evidence = u"192.168.0.1 · 제목=\"Router Admin\" · 판별=skb(첫 화면)"_s;
    info.routerMac = u"02:77:00:00:00:01"_s;
    info.checkedAt = u"2026-12-17T05:00:00.000"_s;
    co_return info;
}

class RouterHealthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RouterInfoCache::instance().resetForTests();
        RouterInfoCache::instance().setDiagnosisForTests(
            [this](RouterSettings settings) { return heldDiagnosis(&held, std::move(settings)); });
    }
    void TearDown() override
    {
        held.release = true;
        test::waitUntil([] { return !RouterInfoCache::instance().routerInfoRefreshing(); });
        test::refuseRouterDiagnoses();
        RouterInfoCache::instance().resetForTests();
        AgentClock::instance().reset();
    }

    Json routerMember(RemoteAgent& agent) { return test::run(agent.health().healthPayload())["router"]; }

    HeldDiagnosis held;
};

} // namespace

TEST_F(RouterHealthTest, NullUntilCachedThenTheCachedRecord)
{
    test::TempHome home;
    home.writeConfig(R"({"CMS_AGENT_TRACEROUTE_TARGET":"10.9.9.9","CMS_AGENT_PUBLIC_IP_URL":"http://127.0.0.1:9/ip",
                        "CMS_AGENT_SSDP_GROUP":"127.0.0.1:41900"})");
    SystemChannel channel;
    RemoteAgent agent(channel);
    agent.reloadConfig();

    // The first report does not wait for the diagnosis it starts; neither does the second start another.
    EXPECT_TRUE(routerMember(agent).is_null());
    EXPECT_TRUE(routerMember(agent).is_null());
    EXPECT_EQ(held.started, 1);
    EXPECT_EQ(held.lastSettings.tracerouteTarget, u"10.9.9.9");
    EXPECT_EQ(held.lastSettings.publicIpUrl, QUrl(u"http://127.0.0.1:9/ip"_s));
    EXPECT_EQ(held.lastSettings.ssdpGroup.address, QHostAddress(QHostAddress::LocalHost));
    EXPECT_EQ(held.lastSettings.ssdpGroup.port, 41900);

    held.release = true;
    ASSERT_TRUE(test::waitUntil([] { return !RouterInfoCache::instance().routerInfoRefreshing(); }));
    EXPECT_EQ(routerMember(agent).dump(), Json({{"vendor", "skb"},
                                                {"ddns", ""},
                                                {"vendorLabel", "SK브로드밴드"},
                                                {"title", "Router Admin"},
                                                {"evidence", "192.168.0.1 · 제목=\"Router Admin\" · 판별=skb(첫 화면)"},
                                                {"gateway", "192.168.0.1"},
                                                {"mac", "02:77:00:00:00:01"},
                                                {"publicIp", "81.0.0.2"},
                                                {"verdict", "ok"}})
                                              .dump());
    EXPECT_EQ(held.started, 1);
}

TEST_F(RouterHealthTest, StaleRecordIsReportedWhileOneRefreshRuns)
{
    test::TempHome home;
    SystemChannel channel;
    RemoteAgent agent(channel);
    RouterInfoCache& cache = RouterInfoCache::instance();

    held.release = true;
    const RouterInfo first = test::run(cache.refreshRouterInfo(routerSettings(nullptr)));
    EXPECT_EQ(held.started, 1);
    EXPECT_EQ(held.lastSettings.tracerouteTarget, u"8.8.8.8");
    EXPECT_EQ(held.lastSettings.publicIpUrl, QUrl(u"https://api.ipify.org"_s));
    EXPECT_EQ(held.lastSettings.ssdpGroup.address, QHostAddress(u"239.255.255.250"_s));

    // Fresh for 30 minutes: no new diagnosis.
    AgentClock::instance().advance(29min);
    EXPECT_EQ(routerMember(agent)["vendor"], "skb");
    EXPECT_EQ(held.started, 1);

    // Older: the old record still answers at once, and one refresh starts.
    AgentClock::instance().advance(2min);
    held.fail = true;
    EXPECT_EQ(routerMember(agent)["vendor"], "skb");
    EXPECT_EQ(routerMember(agent)["vendor"], "skb");
    EXPECT_EQ(held.started, 2);
    EXPECT_TRUE(cache.routerInfoRefreshing());

    // A failed refresh keeps the old record and lets the next report try again.
    held.release = true;
    ASSERT_TRUE(test::waitUntil([&] { return !cache.routerInfoRefreshing(); }));
    EXPECT_EQ(cache.cachedRouterInfo()->checkedAt, first.checkedAt);
    held.fail = false;
    EXPECT_EQ(routerMember(agent)["verdict"], "ok");
    EXPECT_EQ(held.started, 3);
}
