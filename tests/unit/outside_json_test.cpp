// JSON from outside: nesting is refused while parsing, on every road, and a body's token is read
// without building the body.
#include "base/agent_config.h"
#include "base/input_limits.h"
#include "base/outside_json.h"
#include "device/watch_list.h"
#include "lan/local_api.h"
#include "server/api_client.h"
#include "server/relay_frames.h"
#include "test_support.h"
#include "webrtc/input_message.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::TempHome;

namespace {

std::string nested(int depth, const std::string& inner = "1")
{
    return std::string(depth, '[') + inner + std::string(depth, ']');
}

// The attack of a LAN client: a short text nested far past any stack.
const std::string kDeep = R"({"token":"T","a":)" + nested(100000) + "}";

} // namespace

TEST(OutsideJson, NestingIsBoundedWhileParsing)
{
    const int limit = limits::maxJsonDepth;
    struct Case {
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        {nested(limit), true},
        {nested(limit + 1), false},
        {nested(100000), false},
        // Objects count as arrays do; depth closed again may open anew.
        {R"({"a":)" + nested(limit - 1) + "}", true},
        {R"({"a":)" + nested(limit) + "}", false},
        {"[" + nested(limit - 1) + "," + nested(limit - 1) + "]", true},
        {std::string(200000, '['), false}, // never closed
        {R"({"a":1e999})", false},         // beyond a double
        {R"({"a":1} x)", false},
        {"", false},
        {R"({"k":"v","n":[1,2.5,null,true]})", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(tryParseOutsideJson(c.text).has_value(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(parseOutsideJson(c.text), Json::parse(c.text));
        } else {
            EXPECT_THROW(parseOutsideJson(c.text), Json::parse_error);
        }
    }
    try {
        parseOutsideJson(kDeep);
        FAIL();
    } catch (const Json::parse_error& error) {
        EXPECT_NE(std::string(error.what()).find("nesting deeper than 128 levels"), std::string::npos) << error.what();
    }
}

TEST(OutsideJson, TopLevelMemberIsReadAlone)
{
    struct Case {
        std::string text;
        std::optional<std::string> token;
    };
    const Case cases[] = {
        {R"({"type":"health","token":"T-1"})", "T-1"},
        {R"({"token":5})", "5"},
        {R"({"token":true})", "true"},
        {R"({"token":null})", ""},
        {R"({"token":"a","token":"b"})", "b"}, // the last one, as in the parsed body
        {R"({"token":"a","token":{"x":1}})", std::nullopt},
        {R"({"token":["T"]})", std::nullopt},
        {R"({"payload":{"token":"T"}})", std::nullopt}, // not at the top
        {R"([{"token":"T"}])", std::nullopt},
        {R"("token")", std::nullopt},
        {R"({"token":"T",)", std::nullopt}, // broken after the token: no token at all
        {R"({"token":"T"} trailing)", std::nullopt},
        {kDeep, std::nullopt},
        {R"({"token":"T","a":)" + nested(limits::maxJsonDepth - 1) + "}", "T"},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 60));
        EXPECT_EQ(topLevelMemberText(c.text, "token"), c.token);
    }
}

TEST(OutsideJson, EveryReaderTurnsTooDeepIntoItsBadJsonRule)
{
    const QByteArray deep = QByteArray::fromStdString(kDeep);

    // Relay frame: the malformed-frame failure.
    EXPECT_THROW(parseRelayMessage(QString::fromStdString(kDeep)), FormatError);
    // Data-channel message: ignored like any text that is not an object.
    EXPECT_FALSE(webrtc::parseInputMessage(deep).has_value());
    // LAN body: the failure a broken body gives.
    HttpRequest request;
    request.body = deep;
    EXPECT_THROW(readBody(request), FormatError);

    // Configuration and watch files: read as empty.
    TempHome home;
    const QString folder = home.configDir();
    home.writeConfig(R"({"CMS_AGENT_TOKEN":"T","CMS_AGENT_DEVICE_ID":"D","a":)" +
                     QByteArray::fromStdString(nested(20000)) + "}");
    const AgentConfig config = AgentConfig::load(folder);
    EXPECT_TRUE(config.token.isEmpty());
    EXPECT_TRUE(config.deviceId.isEmpty());

    const QString watchFile = QDir(folder).filePath(QStringLiteral("watch.json"));
    QFile file(watchFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"watched":[{"name":"a"}],"x":)" + QByteArray::fromStdString(nested(20000)) + "}");
    file.close();
    EXPECT_EQ(readWatchFile(watchFile), Json::object());
}
