#include "request_reader.h"

namespace lumivo::http {
namespace {

RequestReader* self(http_parser* parser) { return static_cast<RequestReader*>(parser->data); }

} // namespace

RequestReader::RequestReader(ReadLimits limits) : m_limits(limits)
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
    m_settings.on_message_begin = &RequestReader::onMessageBegin;
    m_settings.on_url = &RequestReader::onUrl;
    m_settings.on_header_field = &RequestReader::onHeaderField;
    m_settings.on_header_value = &RequestReader::onHeaderValue;
    m_settings.on_headers_complete = &RequestReader::onHeadersComplete;
    m_settings.on_body = &RequestReader::onBody;
    m_settings.on_message_complete = &RequestReader::onMessageComplete;
}

RequestReader::Event RequestReader::read(const char* data, qsizetype size, qsizetype& consumed)
{
    consumed = 0;
    if (m_failure != Failure::None)
        return Event::Failed;
    // Go on after the event that stopped the last read.
    if (HTTP_PARSER_ERRNO(&m_parser) == HPE_PAUSED)
        http_parser_pause(&m_parser, 0);
    m_stoppedAt = Event::NeedMore;
    if (size == 0)
        return Event::NeedMore;
    consumed = static_cast<qsizetype>(http_parser_execute(&m_parser, &m_settings, data, static_cast<size_t>(size)));
    const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
    if (error == HPE_PAUSED)
        return m_stoppedAt;
    if (error != HPE_OK) {
        if (m_failure == Failure::None)
            m_failure = Failure::Malformed;
        return Event::Failed;
    }
    return Event::NeedMore;
}

bool RequestReader::countHeadBytes(size_t length)
{
    m_headBytes += static_cast<qsizetype>(length);
    if (m_headBytes <= m_limits.maxHeadBytes)
        return true;
    m_failure = Failure::HeadTooLarge;
    return false;
}

void RequestReader::storeHeader()
{
    m_head.headers.insert(m_field.toLower(), m_value);
    m_field.clear();
    m_value.clear();
    m_inValue = false;
}

int RequestReader::onMessageBegin(http_parser* parser)
{
    RequestReader* r = self(parser);
    r->m_head = RequestHead{};
    r->m_body.clear();
    r->m_field.clear();
    r->m_value.clear();
    r->m_inValue = false;
    r->m_headBytes = 0;
    return 0;
}

int RequestReader::onUrl(http_parser* parser, const char* at, size_t length)
{
    RequestReader* r = self(parser);
    if (!r->countHeadBytes(length))
        return 1;
    r->m_head.target.append(at, static_cast<qsizetype>(length));
    return 0;
}

int RequestReader::onHeaderField(http_parser* parser, const char* at, size_t length)
{
    RequestReader* r = self(parser);
    if (!r->countHeadBytes(length))
        return 1;
    if (r->m_inValue)
        r->storeHeader();
    r->m_field.append(at, static_cast<qsizetype>(length));
    return 0;
}

int RequestReader::onHeaderValue(http_parser* parser, const char* at, size_t length)
{
    RequestReader* r = self(parser);
    if (!r->countHeadBytes(length))
        return 1;
    r->m_inValue = true;
    r->m_value.append(at, static_cast<qsizetype>(length));
    return 0;
}

int RequestReader::onHeadersComplete(http_parser* parser)
{
    RequestReader* r = self(parser);
    if (r->m_inValue)
        r->storeHeader();
    RequestHead& head = r->m_head;
    head.method = http_method_str(static_cast<http_method>(parser->method));
    head.versionMajor = parser->http_major;
    head.versionMinor = parser->http_minor;
    head.keepAlive = http_should_keep_alive(parser) != 0;
    head.upgrade = parser->upgrade != 0;
    head.chunked = (parser->flags & F_CHUNKED) != 0;
    if (parser->flags & F_CONTENTLENGTH)
        head.contentLength = parser->content_length;

    http_parser_url url{};
    http_parser_url_init(&url);
    // From this callback 1 would mean "no body": failures must be another non-zero value.
    if (http_parser_parse_url(head.target.constData(), static_cast<size_t>(head.target.size()), 0, &url) != 0)
        return -1;
    auto part = [&](int field) {
        if (!(url.field_set & (1 << field)))
            return QByteArray();
        return head.target.mid(url.field_data[field].off, url.field_data[field].len);
    };
    head.path = part(UF_PATH);
    head.query = part(UF_QUERY);

    // Refuse an announced body that is too large before any of it is read.
    if (head.contentLength && *head.contentLength > static_cast<quint64>(r->m_limits.maxBodyBytes)) {
        r->m_failure = Failure::BodyTooLarge;
        return -1;
    }
    r->m_stoppedAt = Event::Head;
    http_parser_pause(parser, 1);
    return 0;
}

int RequestReader::onBody(http_parser* parser, const char* at, size_t length)
{
    RequestReader* r = self(parser);
    if (r->m_body.size() + static_cast<qsizetype>(length) > r->m_limits.maxBodyBytes) {
        r->m_failure = Failure::BodyTooLarge;
        return 1;
    }
    r->m_body.append(at, static_cast<qsizetype>(length));
    return 0;
}

int RequestReader::onMessageComplete(http_parser* parser)
{
    // One request at a time: stop here until the owner has taken it.
    self(parser)->m_stoppedAt = Event::Message;
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace lumivo::http
