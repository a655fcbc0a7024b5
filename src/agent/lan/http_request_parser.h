#pragma once
// The LAN API's request reader without a socket: bytes in, one complete request at a time out, or
// the status a malformed or oversized request is refused with. Parsing is http-parser's; this
// adds the limits on header and body size.
#include "lan/http_request.h"

#include <QByteArray>
#include <http_parser.h>

namespace lumivo {

class HttpRequestParser {
public:
    enum class Outcome {
        NeedMore, // everything buffered is consumed; the request is not complete yet
        Ready,    // a request is complete: take it, answer it, then resume()
        Rejected, // refuse with rejectStatus() and close
    };

    HttpRequestParser();
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    void append(const QByteArray& bytes) { m_buffer += bytes; }
    qsizetype buffered() const { return m_buffer.size(); }

    // Parses what is buffered up to the end of the next request.
    Outcome parse();
    // After a Ready request has been answered: the next parse() goes on with the next request.
    void resume();

    HttpRequest takeRequest() { return std::move(m_request); }
    // Whether the connection stays open after the answer to the Ready request.
    bool keepAlive() const { return m_keepAlive; }
    // 400, 413 or 431 with its error text, after Rejected.
    int rejectStatus() const { return m_rejectStatus == 0 ? 400 : m_rejectStatus; }
    const char* rejectError() const;

private:
    static int onMessageBegin(http_parser* parser);
    static int onUrl(http_parser* parser, const char* at, size_t length);
    static int onHeaderField(http_parser* parser, const char* at, size_t length);
    static int onHeaderValue(http_parser* parser, const char* at, size_t length);
    static int onHeadersComplete(http_parser* parser);
    static int onBody(http_parser* parser, const char* at, size_t length);
    static int onMessageComplete(http_parser* parser);
    bool countHeaderBytes(size_t length);

    http_parser m_parser{};
    http_parser_settings m_settings{};
    QByteArray m_buffer;
    QByteArray m_url;
    QByteArray m_field;
    QByteArray m_value;
    bool m_inValue = false;
    qsizetype m_headerBytes = 0;
    int m_rejectStatus = 0;
    HttpRequest m_request;
    bool m_keepAlive = false;
};

} // namespace lumivo
