#include "lan/http_request_parser.h"

#include "lan/http_limits.h"

namespace lumivo {
namespace {

HttpRequestParser* self(http_parser* parser) { return static_cast<HttpRequestParser*>(parser->data); }

} // namespace

HttpRequestParser::HttpRequestParser()
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
    m_settings.on_message_begin = &HttpRequestParser::onMessageBegin;
    m_settings.on_url = &HttpRequestParser::onUrl;
    m_settings.on_header_field = &HttpRequestParser::onHeaderField;
    m_settings.on_header_value = &HttpRequestParser::onHeaderValue;
    m_settings.on_headers_complete = &HttpRequestParser::onHeadersComplete;
    m_settings.on_body = &HttpRequestParser::onBody;
    m_settings.on_message_complete = &HttpRequestParser::onMessageComplete;
}

HttpRequestParser::Outcome HttpRequestParser::parse()
{
    if (m_buffer.isEmpty())
        return HTTP_PARSER_ERRNO(&m_parser) == HPE_OK ? Outcome::NeedMore : Outcome::Rejected;
    const size_t parsed = http_parser_execute(&m_parser, &m_settings, m_buffer.constData(), static_cast<size_t>(m_buffer.size()));
    m_buffer.remove(0, static_cast<qsizetype>(parsed));
    const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
    if (error == HPE_PAUSED) {
        m_keepAlive = http_should_keep_alive(&m_parser) != 0;
        return Outcome::Ready;
    }
    return error == HPE_OK ? Outcome::NeedMore : Outcome::Rejected;
}

void HttpRequestParser::resume() { http_parser_pause(&m_parser, 0); }

const char* HttpRequestParser::rejectError() const
{
    switch (m_rejectStatus) {
    case 413:
        return "payload too large";
    case 431:
        return "request header too large";
    default:
        return "bad request";
    }
}

bool HttpRequestParser::countHeaderBytes(size_t length)
{
    m_headerBytes += static_cast<qsizetype>(length);
    if (m_headerBytes <= httplimits::maxHeaderBytes)
        return true;
    m_rejectStatus = 431;
    return false;
}

int HttpRequestParser::onMessageBegin(http_parser* parser)
{
    HttpRequestParser* c = self(parser);
    c->m_request = HttpRequest{};
    c->m_url.clear();
    c->m_field.clear();
    c->m_value.clear();
    c->m_inValue = false;
    c->m_headerBytes = 0;
    c->m_rejectStatus = 0;
    return 0;
}

int HttpRequestParser::onUrl(http_parser* parser, const char* at, size_t length)
{
    HttpRequestParser* c = self(parser);
    if (!c->countHeaderBytes(length))
        return 1;
    c->m_url.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpRequestParser::onHeaderField(http_parser* parser, const char* at, size_t length)
{
    HttpRequestParser* c = self(parser);
    if (!c->countHeaderBytes(length))
        return 1;
    if (c->m_inValue) {
        c->m_request.headers.insert(c->m_field.toLower(), c->m_value);
        c->m_field.clear();
        c->m_value.clear();
        c->m_inValue = false;
    }
    c->m_field.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpRequestParser::onHeaderValue(http_parser* parser, const char* at, size_t length)
{
    HttpRequestParser* c = self(parser);
    if (!c->countHeaderBytes(length))
        return 1;
    c->m_inValue = true;
    c->m_value.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpRequestParser::onHeadersComplete(http_parser* parser)
{
    HttpRequestParser* c = self(parser);
    if (c->m_inValue)
        c->m_request.headers.insert(c->m_field.toLower(), c->m_value);
    c->m_request.method = http_method_str(static_cast<http_method>(parser->method));

    http_parser_url url{};
    http_parser_url_init(&url);
    // From this callback 1 would mean "no body": failures must be another non-zero value.
    if (http_parser_parse_url(c->m_url.constData(), static_cast<size_t>(c->m_url.size()), 0, &url) != 0)
        return -1;
    auto part = [&](int field) {
        if (!(url.field_set & (1 << field)))
            return QByteArray();
        return c->m_url.mid(url.field_data[field].off, url.field_data[field].len);
    };
    c->m_request.path = QString::fromUtf8(part(UF_PATH));
    c->m_request.query = QUrlQuery(QString::fromUtf8(part(UF_QUERY)));

    // Refuse an announced body that is too large before any of it is read.
    if ((parser->flags & F_CONTENTLENGTH) && parser->content_length > static_cast<uint64_t>(httplimits::maxBodyBytes)) {
        c->m_rejectStatus = 413;
        return -1;
    }
    return 0;
}

int HttpRequestParser::onBody(http_parser* parser, const char* at, size_t length)
{
    HttpRequestParser* c = self(parser);
    if (c->m_request.body.size() + static_cast<qsizetype>(length) > httplimits::maxBodyBytes) {
        c->m_rejectStatus = 413;
        return 1;
    }
    c->m_request.body.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpRequestParser::onMessageComplete(http_parser* parser)
{
    // One request at a time: stop here until it has been answered.
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace lumivo
