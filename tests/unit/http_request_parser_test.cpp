// The LAN API's request reader on its own: requests split anywhere, several in one read, and the
// refusals with their status.
#include "lan/http_limits.h"
#include "lan/http_request_parser.h"

#include <gtest/gtest.h>

using namespace lumivo;
using Outcome = HttpRequestParser::Outcome;

// The parser holds each request back until its Content-Length body is complete and yields one
// request per Ready. takeRequest hands the request out, and resume lets the next buffered request
// be parsed.
TEST(HttpRequestParser, ReadsRequestsSplitAnywhereAndOneAtATime)
{
    const QByteArray first = "POST /command?token=T%20K&x=1 HTTP/1.1\r\nHost: a\r\nX-Token: abc\r\n"
                             "Content-Length: 4\r\n\r\n{\"a\"";
    const QByteArray second = "GET /ping HTTP/1.1\r\nConnection: close\r\n\r\n";
    HttpRequestParser reader;
    // Byte by byte: nothing is ready before the body's last byte.
    for (qsizetype i = 0; i + 1 < first.size(); ++i) {
        reader.append(first.mid(i, 1));
        ASSERT_EQ(reader.parse(), Outcome::NeedMore) << i;
    }
    // The last body byte arrives together with the whole second request in one append.
    reader.append(first.right(1) + second);
    ASSERT_EQ(reader.parse(), Outcome::Ready);
    // HTTP/1.1 without Connection: close keeps the connection open.
    EXPECT_TRUE(reader.keepAlive());
    const HttpRequest request = reader.takeRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, u"/command");
    // Query values are percent-decoded, so %20 becomes a space.
    EXPECT_EQ(request.queryValue(QStringLiteral("token")), u"T K");
    // Header lookup ignores case: X-Token is found as x-token.
    EXPECT_EQ(request.header("x-token"), "abc");
    EXPECT_EQ(request.body, "{\"a\"");

    // The second request waits in the buffer until the first is answered.
    reader.resume();
    ASSERT_EQ(reader.parse(), Outcome::Ready);
    EXPECT_FALSE(reader.keepAlive());
    EXPECT_EQ(reader.takeRequest().path, u"/ping");
}

// Each bad request gives Rejected with its status. A broken header line or method gives 400. A
// request line or a single header longer than maxHeaderBytes gives 431. An announced body one byte
// over maxBodyBytes gives 413.
TEST(HttpRequestParser, RefusesWithTheStatusOfTheFault)
{
    const struct {
        QByteArray bytes;
        int status;
        const char* error;
    } cases[] = {
        {"GET /ping HTTP/1.1\r\nBad Header\r\n\r\n", 400, "bad request"},
        {"NOT-A-METHOD / HTTP/1.1\r\n\r\n", 400, "bad request"},
        {"GET /" + QByteArray(httplimits::maxHeaderBytes, 'a') + " HTTP/1.1\r\n\r\n", 431, "request header too large"},
        {"GET / HTTP/1.1\r\nX: " + QByteArray(httplimits::maxHeaderBytes, 'a') + "\r\n\r\n", 431,
         "request header too large"},
        {"POST / HTTP/1.1\r\nContent-Length: " + QByteArray::number(httplimits::maxBodyBytes + 1) + "\r\n\r\n", 413,
         "payload too large"},
    };
    for (const auto& c : cases) {
        HttpRequestParser reader;
        reader.append(c.bytes);
        EXPECT_EQ(reader.parse(), Outcome::Rejected) << c.bytes.left(40).constData();
        EXPECT_EQ(reader.rejectStatus(), c.status) << c.bytes.left(40).constData();
        EXPECT_STREQ(reader.rejectError(), c.error);
    }
}
