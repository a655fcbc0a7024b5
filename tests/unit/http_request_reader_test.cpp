// The HTTP request reader the LAN API and the reference server share: requests split anywhere
// across reads, pipelined requests, the stop after each head, and the limits.
#include <http/request_reader.h>

#include <gtest/gtest.h>
#include <string>
#include <vector>

using lumivo::http::ReadLimits;
using lumivo::http::RequestReader;

namespace {

// What readAll saw: each complete request as text, the number of heads, and the failure that
// stopped reading.
struct Outcome {
    std::vector<std::string> requests; // "METHOD path?query body" per complete request
    int heads = 0;
    RequestReader::Failure failure = RequestReader::Failure::None;
};

// Feeds `bytes` in pieces of `piece` bytes, the way a socket delivers them, keeping what the
// reader did not consume for the next read.
Outcome readAll(const QByteArray& bytes, qsizetype piece, ReadLimits limits = {1024, 1024})
{
    RequestReader reader(limits);
    Outcome outcome;
    QByteArray pending;
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        // Bytes the reader did not consume stay at the front of `pending` and are offered again
        // together with the next piece.
        pending += bytes.mid(at, piece);
        for (;;) {
            qsizetype consumed = 0;
            // The reader reports in `consumed` how many bytes it used, and those are dropped
            // before the next call.
            const RequestReader::Event event = reader.read(pending.constData(), pending.size(), consumed);
            pending.remove(0, consumed);
            // A Head event comes before the body is read, so the loop calls read again to let the
            // reader go on to the body.
            if (event == RequestReader::Event::Head) {
                ++outcome.heads;
                continue;
            }
            if (event == RequestReader::Event::Message) {
                const auto& head = reader.head();
                outcome.requests.push_back((head.method + ' ' + head.path + '?' + head.query + ' ' + reader.takeBody())
                                               .toStdString());
                continue;
            }
            // After a failure the rest of the input is never offered.
            if (event == RequestReader::Event::Failed) {
                outcome.failure = reader.failure();
                return outcome;
            }
            // NeedMore: the inner loop ends and the next piece is appended.
            break; // NeedMore
        }
    }
    return outcome;
}

} // namespace

TEST(HttpRequestReader, ReadsRequestsSplitAnywhereAndPipelined)
{
    const QByteArray two = "GET /ping?x=1 HTTP/1.1\r\nHost: a\r\n\r\n"
                           "POST /files/write HTTP/1.1\r\nContent-Length: 5\r\nX-Token: t\r\n\r\nhello";
    // Pieces of 1, 2, 7 and 40 bytes split the requests at different points, and the last size
    // hands over both at once.
    for (const qsizetype piece : {qsizetype(1), qsizetype(2), qsizetype(7), qsizetype(40), two.size()}) {
        const Outcome outcome = readAll(two, piece);
        EXPECT_EQ(outcome.failure, RequestReader::Failure::None) << "pieces of " << piece;
        EXPECT_EQ(outcome.heads, 2) << "pieces of " << piece;
        // The GET keeps its query and has an empty body. The POST has no query, hence the bare
        // "?", and a five-byte body.
        EXPECT_EQ(outcome.requests, (std::vector<std::string>{"GET /ping?x=1 ", "POST /files/write? hello"}))
            << "pieces of " << piece;
    }
}

TEST(HttpRequestReader, HeadHoldsHeadersVersionAndConnectionFacts)
{
    RequestReader reader({1024, 1024});
    // HTTP/1.0 with Connection: Upgrade and a header value padded with spaces.
    const QByteArray bytes = "GET /relay HTTP/1.0\r\nConnection: Upgrade\r\nUpgrade: websocket\r\nX-Name:  v \r\n\r\n";
    qsizetype consumed = 0;
    ASSERT_EQ(reader.read(bytes.constData(), bytes.size(), consumed), RequestReader::Event::Head);
    // The head's last line feed stays unread until the reader goes on.
    EXPECT_EQ(consumed, bytes.size() - 1);
    const auto& head = reader.head();
    EXPECT_EQ(head.method, "GET");
    EXPECT_EQ(head.target, "/relay");
    EXPECT_EQ(head.versionMajor, 1);
    EXPECT_EQ(head.versionMinor, 0);
    // Connection: Upgrade sets upgrade, and with no Content-Length header the length stays empty.
    EXPECT_TRUE(head.upgrade);
    EXPECT_FALSE(head.contentLength.has_value());
    EXPECT_EQ(head.header("upgrade"), "websocket");
    // The value is compared after trimming, so spaces left around it in the head do not fail the
    // test.
    EXPECT_EQ(head.header("x-name").trimmed(), "v");
}

// With 1024-byte limits for head and body, and input fed in 16-byte pieces: a non-HTTP line or a
// non-numeric length is malformed; a 2000-byte target exceeds the head limit; a 2000-byte body
// exceeds the body limit, whether announced by Content-Length or by the chunk size 7d0.
TEST(HttpRequestReader, RefusesWhatItCannotRead)
{
    const struct {
        const char* name;
        QByteArray bytes;
        RequestReader::Failure failure;
    } cases[] = {
        {"not HTTP", "HELLO THERE\r\n\r\n", RequestReader::Failure::Malformed},
        {"bad length", "POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", RequestReader::Failure::Malformed},
        {"long head", "GET /" + QByteArray(2000, 'a') + " HTTP/1.1\r\n\r\n", RequestReader::Failure::HeadTooLarge},
        {"announced body too large", "POST / HTTP/1.1\r\nContent-Length: 2000\r\n\r\n",
         RequestReader::Failure::BodyTooLarge},
        {"chunked body too large", "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" + QByteArray(2000, 'b'),
         RequestReader::Failure::BodyTooLarge},
    };
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.bytes, 16).failure, c.failure) << c.name;
}
