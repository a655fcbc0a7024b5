// The rules behind the settings page and the Wake-on-LAN tools: pills, the server-mode line, the
// router verdict and rows, the retry decision and the listening test's status and advice.
#include "l10n/app_lang.h"
#include "l10n/i18n.h"
#include "ui/rules/settings_rules.h"
#include "ui/rules/wol_rules.h"

#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::ui;

namespace {

// Runs the rules in Korean, the texts' own language, and restores the language after.
class KoreanRules : public ::testing::Test {
protected:
    // The language is saved before switching to Korean, so TearDown can put back what the previous
    // test left.
    void SetUp() override
    {
        m_saved = I18n::instance().lang();
        I18n::instance().setLang(AppLang::ko);
    }
    // Restoring here runs even when an assertion fails, so no later test inherits Korean.
    void TearDown() override { I18n::instance().setLang(m_saved); }

private:
    // Overwritten by SetUp before any test body runs.
    AppLang m_saved = AppLang::ko;
};

// Builds a QString from UTF-8, which the Korean expected texts need.
QString q(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// A running program gets the same green pill whether or not it auto-starts. A stopped one splits
// on autoStart: the red "no answer" pill when it should be running, otherwise the grey "stopped"
// pill.
TEST_F(KoreanRules, WatchedProgramPills)
{
    struct Case {
        bool running;
        bool autoStart;
        Tone pill;
    };
    const Case cases[] = {
        {true, true, {q("실행 중"), "#34C57B"}},
        {true, false, {q("실행 중"), "#34C57B"}},
        {false, true, {q("응답 없음"), "#E03B3B"}},
        {false, false, {q("중지됨"), "#5C5E62"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(watchedPill(c.running, c.autoStart), c.pill) << c.running << c.autoStart;
}

TEST_F(KoreanRules, WakeOnLanArmingPill)
{
    // Only "armed" and "not_armed" have pills of their own; any other text, empty included, shows
    // the checking pill.
    EXPECT_EQ(wolArmedPill("armed"), (Tone{q("켜짐"), "#34C57B"}));
    EXPECT_EQ(wolArmedPill("not_armed"), (Tone{q("꺼짐"), "#D9883B"}));
    EXPECT_EQ(wolArmedPill("unknown"), (Tone{q("확인 중…"), "#5C5E62"}));
    EXPECT_EQ(wolArmedPill(""), (Tone{q("확인 중…"), "#5C5E62"}));
    // Not a key of the table: Korean in every language.
    I18n::instance().setLang(AppLang::en);
    EXPECT_EQ(wolArmedPill("").text, q("확인 중…"));
    EXPECT_EQ(wolArmedPill("armed").text, QStringLiteral("On"));
}

TEST_F(KoreanRules, ServerModeLineAndStartingForm)
{
    // Only "internal" gives the internal mode; any other text, such as "anything", reads as
    // external.
    EXPECT_EQ(remoteModeStatusLine(true, "external"), q("현재: 인터넷 연결 · 유효 모드 외부"));
    EXPECT_EQ(remoteModeStatusLine(false, "internal"), q("현재: 인터넷 끊김 · 유효 모드 내부"));
    EXPECT_EQ(remoteModeStatusLine(false, "anything"), q("현재: 인터넷 끊김 · 유효 모드 외부"));

    AgentConfig config;
    // A null config falls back to external mode and a fixed default URL.
    EXPECT_EQ(initialRemoteMode(nullptr), "external");
    EXPECT_EQ(initialInternalUrl(nullptr), "http://192.168.0.10:8012");
    config.remoteMode = "internal";
    config.internalApiUrl = "http://10.0.0.5:8012";
    EXPECT_EQ(initialRemoteMode(&config), "internal");
    EXPECT_EQ(initialInternalUrl(&config), "http://10.0.0.5:8012");
    config.remoteMode = "external";
    // An empty internal URL also falls back to the default URL, even when a config is given.
    config.internalApiUrl.clear();
    EXPECT_EQ(initialRemoteMode(&config), "external");
    EXPECT_EQ(initialInternalUrl(&config), "http://192.168.0.10:8012");
}

// Only the verdict part of the panel view is checked, with no MAC passed. ok, double_nat and
// no_internet each have a line and a colour. unknown, a missing verdict, a non-text verdict or a
// non-object record give no line and the route-trace advice. An unrecognised text gives no line
// but the same advice as no_internet.
TEST_F(KoreanRules, RouterVerdictLineColourAndAdvice)
{
    struct Case {
        Json record;
        const char* line;
        const char* colour;
        const char* adviceStart;
    };
    const Case cases[] = {
        {{{"verdict", "ok"}}, "외부에서 공유기까지 접속할 수 있습니다 (공인 IP)", "#30D158", "외부에서 쓰려면"},
        {{{"verdict", "double_nat"}},
         "통신사 장비가 한 겹 더 있습니다 (이중 NAT/CGNAT)",
         "#FF9F0A",
         "외부에서 이 공유기로"},
        {{{"verdict", "no_internet"}},
         "인터넷이 없어 외부 접속 조건을 확인할 수 없습니다",
         "#8E9094",
         "공유기 설정 페이지에서"},
        {{{"verdict", "unknown"}}, "", "", "방화벽이 경로 추적"},
        // Missing or not a text: unknown.
        {Json::object(), "", "", "방화벽이 경로 추적"},
        {{{"verdict", 3}}, "", "", "방화벽이 경로 추적"},
        {Json::array(), "", "", "방화벽이 경로 추적"},
        // A verdict this panel does not know: no line, the plain advice.
        {{{"verdict", "triple_nat"}}, "", "", "공유기 설정 페이지에서"},
    };
    for (const Case& c : cases) {
        const VerdictView view = routerPanelView(c.record, {}).verdict;
        EXPECT_EQ(view.line, q(c.line)) << c.record.dump();
        EXPECT_EQ(view.colour, q(c.colour)) << c.record.dump();
        EXPECT_TRUE(view.advice.startsWith(q(c.adviceStart))) << c.record.dump() << view.advice.toStdString();
    }
}

// Per the cases, a first answer is retried when its verdict is unknown or missing, or when its
// gateway is missing, null, blank or not a text. Once a retry has happened,
// routerRefreshNeedsRetry returns false, so the refresh stops after at most two answers.
TEST(RouterRefresh, RetriesOnceForAnUnknownVerdictOrNoGateway)
{
    struct Case {
        Json record;
        bool retried;
        bool again;
    };
    const Case cases[] = {
        {{{"verdict", "ok"}, {"gateway", "192.168.0.1"}}, false, false},
        {{{"verdict", "double_nat"}, {"gateway", "192.168.0.1"}}, false, false},
        {{{"verdict", "unknown"}, {"gateway", "192.168.0.1"}}, false, true},
        {{{"verdict", "ok"}, {"gateway", nullptr}}, false, true},
        {{{"verdict", "ok"}, {"gateway", "  "}}, false, true},
        {{{"verdict", "ok"}, {"gateway", 19216801}}, false, true},
        {{{"verdict", "ok"}}, false, true},
        {Json(), false, true},
        // The second answer is shown whatever it is.
        {{{"verdict", "unknown"}}, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(routerRefreshNeedsRetry(c.record, c.retried), c.again) << c.record.dump() << c.retried;
}

TEST_F(KoreanRules, RouterRowsFromAFullRecord)
{
    const Json record = {{"gateway", "192.168.0.1"},
                         {"adminUrl", "http://192.168.0.1"},
                         {"publicIp", "203.0.113.7"},
                         {"verdict", "ok"},
                         {"vendor", "iptime"},
                         {"routerTitle", "  A2004NS-R  "},
                         {"evidence", " title "},
                         {"checkedAt", "2026-12-17T08:05:03.120"},
                         {"routerMac", "00:08:9F:11:22:33"}};
    // The second argument is this PC's MAC. It is trimmed and shown as the last row.
    const RouterPanelView view = routerPanelView(record, " 3C:22:FB:12:34:56 ");
    EXPECT_EQ(view.vendor, "iptime");
    EXPECT_EQ(view.vendorText, "ipTIME");
    EXPECT_EQ(view.adminUrl, "http://192.168.0.1");
    // With every member present, the six rows come in a fixed order, and the model and evidence
    // texts are trimmed.
    ASSERT_EQ(view.rows.size(), 6);
    const std::pair<const char*, const char*> rows[] = {
        {"판별 근거", "title"},         {"모델", "A2004NS-R"},
        {"공유기 주소", "192.168.0.1"}, {"공유기 MAC", "00:08:9F:11:22:33"},
        {"공인 IP", "203.0.113.7"},     {"등록할 MAC", "3C:22:FB:12:34:56"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(view.rows[i].label, q(rows[i].first));
        EXPECT_EQ(view.rows[i].value, q(rows[i].second));
    }
    // Only the time of day is shown from checkedAt; the date and the milliseconds are dropped.
    EXPECT_EQ(view.checkedAt, q("확인 08:05:03"));
    // The ipTIME guide is offered because the vendor is iptime.
    EXPECT_TRUE(view.iptimeGuide);
    EXPECT_TRUE(iptimeGuideText().contains(q("2. 고급설정 → 특수기능 → DDNS : 호스트이름(예 ")));
}

// A record that is missing, not an object or has wrongly typed members still gives three rows.
// Their gateway and MAC values are "-", the vendor label reads unknown, and the admin URL and
// check time are empty. An unknown vendor id and a blank routerTitle add nothing either: the last
// case also has three rows.
TEST_F(KoreanRules, RouterRowsFromMissingOrWrongTypedMembers)
{
    struct Case {
        Json record;
        int rows;
        const char* vendorText;
        const char* gateway;
    };
    const Case cases[] = {
        {Json::object(), 3, "알 수 없음", "-"},
        {Json(), 3, "알 수 없음", "-"},
        {Json::array({1, 2}), 3, "알 수 없음", "-"},
        {{{"gateway", 5}, {"vendor", Json::array()}, {"evidence", true}, {"routerMac", nullptr}, {"publicIp", 1.5}},
         3,
         "알 수 없음",
         "-"},
        {{{"gateway", "10.0.0.1"}, {"vendor", "no-such-maker"}, {"routerTitle", "   "}}, 3, "알 수 없음", "10.0.0.1"},
    };
    for (const Case& c : cases) {
        const RouterPanelView view = routerPanelView(c.record, {});
        EXPECT_EQ(view.rows.size(), c.rows) << c.record.dump();
        EXPECT_EQ(view.vendorText, q(c.vendorText)) << c.record.dump();
        EXPECT_EQ(view.adminUrl, "") << c.record.dump();
        EXPECT_EQ(view.checkedAt, "") << c.record.dump();
        EXPECT_FALSE(view.iptimeGuide);
        ASSERT_GE(view.rows.size(), 3);
        EXPECT_EQ(view.rows[0].value, q(c.gateway)) << c.record.dump();
        EXPECT_EQ(view.rows.back().value, "-") << c.record.dump(); // no MAC of this PC known
    }
    // checkedAt is shown only when it is a text in the expected timestamp form; "yesterday" and a
    // number both give an empty string.
    EXPECT_EQ(routerPanelView({{"checkedAt", "yesterday"}}, {}).checkedAt, "");
    EXPECT_EQ(routerPanelView({{"checkedAt", 1734400000}}, {}).checkedAt, "");
}

// The error alone decides the red status line; the advice still follows what was received. A
// packet for this PC gives green. A packet only for other PCs gives orange and points to the
// registered MAC. Waiting uses vendor-specific advice for iptime. No record gives the starting
// text. Flags that are not booleans count as false.
TEST_F(KoreanRules, ListeningTestStatusAndAdvice)
{
    struct Case {
        std::optional<Json> record;
        const char* vendor;
        const char* status;
        const char* colour;
        const char* adviceStart;
    };
    const Case cases[] = {
        {Json{{"error", "Bad state: no port"}}, "", "테스트 실패: Bad state: no port", "#E03B3B",
         "공유기가 패킷을 안 보내고"},
        {Json{{"received", true}, {"forMe", true}}, "", "이 PC 를 깨우는 매직패킷이 도착했습니다", "#30D158",
         "송신 경로는 정상입니다"},
        {Json{{"received", true}, {"forMe", false}, {"listening", true}}, "",
         "다른 PC 대상 패킷만 도착했습니다 — 등록된 MAC 을 확인하세요", "#FF9F0A", "공유기에 등록한 MAC 이"},
        {Json{{"listening", true}, {"received", false}}, "", "대기 중 — 지금 공유기에서 원격 부팅(WOL)을 실행하세요",
         "#F4F4F4", "공유기 관리페이지의 WOL"},
        {Json{{"listening", true}}, "iptime", "대기 중 — 지금 공유기에서 원격 부팅(WOL)을 실행하세요", "#F4F4F4",
         "관리페이지 → 고급설정"},
        {std::nullopt, "", "공유기가 실제로 매직패킷을 보내는지 확인합니다", "#8E9094", "[수신 대기 시작]"},
        {Json{{"listening", false}, {"received", false}}, "", "대기 시간 동안 매직패킷이 오지 않았습니다", "#FF9F0A",
         "공유기가 패킷을 안 보내고"},
        // Wrong-typed flags count as false.
        {Json{{"listening", "true"}, {"received", 1}}, "", "대기 시간 동안 매직패킷이 오지 않았습니다", "#FF9F0A",
         "공유기가 패킷을 안 보내고"},
        // The error decides the line only; the advice still follows what was received.
        {Json{{"error", "x"}, {"received", true}, {"forMe", true}}, "", "테스트 실패: x", "#E03B3B",
         "송신 경로는 정상입니다"},
    };
    for (const Case& c : cases) {
        const ProbeView view = probeView(c.record, q(c.vendor));
        const std::string what = c.record ? c.record->dump() : "none";
        EXPECT_EQ(view.status, q(c.status)) << what;
        EXPECT_EQ(view.colour, q(c.colour)) << what;
        EXPECT_TRUE(view.advice.startsWith(q(c.adviceStart))) << what << " " << view.advice.toStdString();
    }
    // Korean in every language.
    I18n::instance().setLang(AppLang::ja);
    EXPECT_EQ(probeView(std::nullopt, {}).status, q("공유기가 실제로 매직패킷을 보내는지 확인합니다"));
}

TEST(ListeningTest, ReceivedRowsAndWhenThePollEnds)
{
    const ProbeView full = probeView(Json{{"received", true},
                                          {"forMe", true},
                                          {"targetMac", "3C:22:FB:12:34:56"},
                                          {"from", "192.168.0.1"},
                                          {"port", 9}},
                                     {});
    EXPECT_TRUE(full.received);
    EXPECT_EQ(full.targetMac, "3C:22:FB:12:34:56");
    // from is the address and port joined by a colon. Each part that is missing or not usable
    // reads "-", while a port given as text, such as "7", is used as it stands.
    EXPECT_EQ(full.from, "192.168.0.1:9");
    const ProbeView partial = probeView(Json{{"received", true}, {"from", nullptr}, {"port", "7"}}, {});
    EXPECT_EQ(partial.targetMac, "-");
    EXPECT_EQ(partial.from, "-:7");
    EXPECT_EQ(probeView(Json{{"received", true}, {"from", "10.0.0.2"}}, {}).from, "10.0.0.2:-");
    EXPECT_FALSE(probeView(Json{{"listening", true}}, {}).received);

    // Polling continues only while the listener is up and nothing has been received; a received
    // packet, a stopped listener, an empty record or a failure ends it.
    EXPECT_FALSE(probePollEnds({{"listening", true}, {"received", false}}));
    EXPECT_TRUE(probePollEnds({{"listening", true}, {"received", true}}));
    EXPECT_TRUE(probePollEnds({{"listening", false}}));
    EXPECT_TRUE(probePollEnds(Json::object()));
    EXPECT_TRUE(probePollEnds(probeFailure("x")));
}
