// A web page on another origin tries to pair an unpaired agent, as any page in the kiosk's own
// browser could: a real headless Chromium sends the request the way a page script can, with and
// without a preflight. The agent stays unpaired unless the page's origin was listed.
#include "app/remote_agent.h"
#include "canned_http_server.h"
#include "channel/system_channel.h"
#include "chromium_peer.h"
#include "lan/local_api.h"
#include "recording_platform.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace lumivo;

namespace {

class WebPairing : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.answer("/", 200, "<!doctype html><title>some page</title>", "text/html");
        ASSERT_TRUE(page.isListening());
    }

    void startAgent(const std::string& pairOrigins)
    {
        home.writeConfig(QByteArray::fromStdString(Json({{"CMS_AGENT_BIND", "127.0.0.1"},
                                                         {"CMS_AGENT_PORT", "0"},
                                                         {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                                                         {"CMS_AGENT_RELAY_ENABLED", "0"},
                                                         {"CMS_AGENT_COMMAND_ENABLED", "0"},
                                                         {"CMS_AGENT_API_URL", "http://127.0.0.1:9"},
                                                         {"CMS_AGENT_PAIR_ORIGINS", pairOrigins}})
                                                       .dump()));
        agent = std::make_unique<RemoteAgent>(channel);
        test::run(agent->start());
        ASSERT_TRUE(agent->localApi().httpPort().has_value());
    }

    // What a page script gets back from POSTing a pairing record to the agent: the status, or
    // "blocked" when the browser kept the answer from the page.
    QString postFromPage(test::ChromiumPeer& browser, bool declaredJson)
    {
        const QString url = QStringLiteral("http://127.0.0.1:%1/pair").arg(*agent->localApi().httpPort());
        const QString headers = declaredJson ? QStringLiteral("{'Content-Type': 'application/json'}") : QStringLiteral("{}");
        const QString script =
            QStringLiteral("fetch('%1', {method: 'POST', headers: %2, body: JSON.stringify({deviceId: 'EVIL', "
                           "token: 'EVIL-TOKEN', installCode: 'X', apiUrl: 'http://127.0.0.1:9', "
                           "consentRequired: '0', relayEnabled: '0', commandEnabled: '0'})})"
                           ".then(r => String(r.status), e => 'blocked: ' + e)")
                .arg(url, headers);
        return QString::fromStdString(browser.evaluate(script).get<std::string>());
    }

    // A browser showing the page: scripts run in the page's origin only once it has loaded.
    std::unique_ptr<test::ChromiumPeer> openPage()
    {
        auto browser = std::make_unique<test::ChromiumPeer>();
        browser->call(QStringLiteral("Page.navigate"), {{"url", (page.baseUrl() + QStringLiteral("/")).toStdString()}});
        const std::string expected = page.baseUrl().toStdString() + "|complete";
        const bool loaded = test::waitUntil([&] {
            try {
                return browser->evaluate(QStringLiteral("location.origin + '|' + document.readyState")) == expected;
            } catch (const std::runtime_error&) {
                return false; // the page is being replaced
            }
        });
        EXPECT_TRUE(loaded);
        return browser;
    }

    test::RecordingPlatform platform;
    test::TempHome home;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
    test::CannedHttpServer page;
};

} // namespace

TEST_F(WebPairing, APageOnAnotherOriginCannotPairTheAgent)
{
    ASSERT_NO_FATAL_FAILURE(startAgent(""));
    const QByteArray before = home.readConfig();
    const auto browser = openPage();

    // A plain text body needs no preflight; a JSON one is preflighted first. Both are refused.
    EXPECT_EQ(postFromPage(*browser, false), "403");
    EXPECT_EQ(postFromPage(*browser, true), "403");
    test::spin(std::chrono::milliseconds(200)); // a restart a pairing would start
    EXPECT_EQ(home.readConfig(), before);
    EXPECT_FALSE(agent->config()->paired());
}

TEST_F(WebPairing, AListedOriginMayPair)
{
    ASSERT_NO_FATAL_FAILURE(startAgent(page.baseUrl().toStdString()));
    const auto browser = openPage();
    // Declared JSON or nothing: a listed page still sends a proper request.
    EXPECT_EQ(postFromPage(*browser, false), "415");
    EXPECT_EQ(postFromPage(*browser, true), "200");
    ASSERT_TRUE(test::waitUntil([&] { return agent->config() && agent->config()->paired(); }));
    EXPECT_EQ(agent->config()->deviceId, "EVIL");
}
