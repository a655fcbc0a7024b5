/*
 * Checks the error helpers: isConnectivityError and isConnectivityText classify failures as lost
 * connectivity or not, and friendlyError turns an error object or raw text into a message for
 * display.
 */
#include "base/errors.h"
#include "server/api_client.h"

#include <gtest/gtest.h>

using namespace lumivo;

// Status 0, a TLS transport error and a 502 whose text has a connection-reset marker count as
// connectivity; a 503 with other text and a format error do not.
TEST(ApiErrors, ConnectivityClassification)
{
    EXPECT_TRUE(isConnectivityError(AgentApiException(0, QStringLiteral("anything"))));
    EXPECT_FALSE(isConnectivityError(AgentApiException(503, QStringLiteral("maintenance"))));
    EXPECT_TRUE(isConnectivityError(TransportError(TransportError::Kind::Tls, QStringLiteral("handshake"))));
    EXPECT_TRUE(isConnectivityError(AgentApiException(502, QStringLiteral("upstream: Connection reset by peer"))));
    EXPECT_FALSE(isConnectivityError(FormatError(QStringLiteral("Unexpected character"))));

    const std::pair<const char*, bool> texts[] = {
        {"SocketException: Failed host lookup: 'x'", true},
        {"OS Error: errno = 11001", true},
        {"Connection refused", true},
        {"HttpException: Connection closed before full header was received", true},
        {"Network is unreachable", true},
        {"Operation timed out", true},
        {"Bad state: StreamSink is closed", true},
        {"connection refused", false}, // the markers are case-sensitive
        {"401 invalid token", false},
        {"", false},
    };
    for (const auto& [text, expected] : texts)
        EXPECT_EQ(isConnectivityText(QString::fromUtf8(text)), expected) << text;
}

// friendlyError trims, then removes at most one leading prefix such as Exception: or StateError:,
// leaves Invalid argument(s): in place, and gives a fixed fallback message for an empty error.
TEST(ApiErrors, FriendlyErrorStripsOnePrefix)
{
    EXPECT_EQ(friendlyError(StateError(QStringLiteral("설치코드를 입력하세요."))), u"설치코드를 입력하세요.");
    EXPECT_EQ(friendlyError(QStringLiteral("  Exception: Bad state: x ")), u"Bad state: x");
    EXPECT_EQ(friendlyError(QStringLiteral("StateError: y")), u"y");
    EXPECT_EQ(friendlyError(QStringLiteral("Invalid argument(s): z")), u"Invalid argument(s): z");
    EXPECT_EQ(friendlyError(TextError(QString())), u"알 수 없는 오류");
    // The text is trimmed before the prefix test, so a bare prefix stays.
    EXPECT_EQ(friendlyError(StateError(QStringLiteral("   "))), u"Bad state:");
    EXPECT_EQ(friendlyError(QStringLiteral("Exception: ")), u"Exception:");
}
