#pragma once
// Reading HTTP/1.x requests off a byte stream with http-parser: the one HTTP reading code of the
// project, used by the agent's LAN API and by the reference management server. The reader knows
// nothing of sockets; its owner feeds it bytes and decides what to answer.
#include <QByteArray>
#include <QHash>

#include <http_parser.h>
#include <optional>

namespace lumivo::http {

// The request line and headers of one request.
struct RequestHead {
    QByteArray method;
    QByteArray target; // as sent: path and query, percent-encoded
    QByteArray path;   // the target's path, still percent-encoded
    QByteArray query;  // the target's query without '?', still percent-encoded
    int versionMajor = 1;
    int versionMinor = 1;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    std::optional<quint64> contentLength;
    bool chunked = false;
    // Whether the connection may carry another request after this one's answer.
    bool keepAlive = false;
    // Whether the request asks to switch protocols (WebSocket).
    bool upgrade = false;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
};

struct ReadLimits {
    // Request target plus header names and values.
    qsizetype maxHeadBytes = 0;
    qsizetype maxBodyBytes = 0;
};

class RequestReader {
public:
    enum class Event {
        NeedMore, // every byte given was read; the request goes on in later bytes
        Head,     // a request's head is complete (head() holds it); its body, if any, follows
        Message,  // a whole request is complete (head() and body() hold it)
        Failed,   // the bytes are no request this reader accepts (failure() says why)
    };
    enum class Failure { None, Malformed, HeadTooLarge, BodyTooLarge };

    explicit RequestReader(ReadLimits limits);
    RequestReader(const RequestReader&) = delete;
    RequestReader& operator=(const RequestReader&) = delete;

    // Reads `size` bytes up to the next event and returns it; `consumed` tells how many bytes it
    // used (the rest belongs to what follows the event). After Head or Message, call read() again
    // with the bytes that follow to go on with the body or the next request.
    Event read(const char* data, qsizetype size, qsizetype& consumed);

    const RequestHead& head() const { return m_head; }
    QByteArray takeBody() { return std::move(m_body); }
    // Body bytes of the current request read so far, and the memory holding them.
    qsizetype bodySize() const { return m_body.size(); }
    qsizetype bodyCapacity() const { return m_body.capacity(); }
    // Makes room for a body of `bytes` at once, so reading it never grows and copies it.
    void reserveBody(qsizetype bytes) { m_body.reserve(bytes); }
    Failure failure() const { return m_failure; }

private:
    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);

    bool countHeadBytes(size_t length);
    void storeHeader();

    ReadLimits m_limits;
    http_parser m_parser{};
    http_parser_settings m_settings{};
    RequestHead m_head;
    QByteArray m_body;
    QByteArray m_field;
    QByteArray m_value;
    bool m_inValue = false;
    qsizetype m_headBytes = 0;
    Failure m_failure = Failure::None;
    Event m_stoppedAt = Event::NeedMore;
};

} // namespace lumivo::http
