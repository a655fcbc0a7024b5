#include "lan/http_connection.h"

#include "base/clock.h"
#include "lan/http_limits.h"

namespace lumivo {
namespace {

HttpConnection* self(http_parser* parser) { return static_cast<HttpConnection*>(parser->data); }

} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, QObject* parent) : QObject(parent), m_socket(socket)
{
    socket->setParent(this);
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
    m_settings.on_message_begin = &HttpConnection::onMessageBegin;
    m_settings.on_url = &HttpConnection::onUrl;
    m_settings.on_header_field = &HttpConnection::onHeaderField;
    m_settings.on_header_value = &HttpConnection::onHeaderValue;
    m_settings.on_headers_complete = &HttpConnection::onHeadersComplete;
    m_settings.on_body = &HttpConnection::onBody;
    m_settings.on_message_complete = &HttpConnection::onMessageComplete;

    m_idle.setSingleShot(true);
    m_idle.setInterval(AgentClock::instance().scaled(httplimits::idleTimeout));
    connect(&m_idle, &QTimer::timeout, this, &HttpConnection::abort);
    m_idle.start();

    connect(socket, &QTcpSocket::readyRead, this, &HttpConnection::readAvailable);
    connect(socket, &QTcpSocket::disconnected, this, [this] { emit closed(this); });
    connect(socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (m_socket && m_socket->state() == QAbstractSocket::UnconnectedState)
            emit closed(this);
    });
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::abort()
{
    m_closing = true;
    m_idle.stop();
    if (m_socket)
        m_socket->abort();
    emit closed(this);
}

void HttpConnection::write(const QByteArray& bytes)
{
    if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    m_socket->write(bytes);
    m_socket->flush();
}

void HttpConnection::readAvailable()
{
    if (!m_socket || m_closing)
        return;
    m_buffer += m_socket->readAll();
    // While a request waits for its answer only keep what a next request could need.
    if (m_buffer.size() > httplimits::maxHeaderBytes + httplimits::maxBodyBytes) {
        abort();
        return;
    }
    if (!m_waiting) {
        m_idle.start();
        parseBuffered();
    }
}

void HttpConnection::parseBuffered()
{
    if (m_buffer.isEmpty() || m_waiting || m_closing)
        return;
    const size_t parsed = http_parser_execute(&m_parser, &m_settings, m_buffer.constData(), static_cast<size_t>(m_buffer.size()));
    m_buffer.remove(0, static_cast<qsizetype>(parsed));
    const http_errno error = HTTP_PARSER_ERRNO(&m_parser);
    if (error == HPE_PAUSED) {
        m_waiting = true;
        m_idle.stop();
        m_keepAlive = http_should_keep_alive(&m_parser) != 0;
        emit requestReady(this);
        return;
    }
    if (error != HPE_OK) {
        if (m_rejectStatus == 413)
            reject(413, "payload too large");
        else if (m_rejectStatus == 431)
            reject(431, "request header too large");
        else
            reject(400, "bad request");
    }
}

void HttpConnection::reject(int status, const char* error)
{
    HttpResponse response([this](const QByteArray& bytes) { write(bytes); }, false);
    response.sendJson(status, {{"ok", false}, {"error", error}});
    m_closing = true;
    m_idle.stop();
    if (m_socket)
        m_socket->disconnectFromHost();
}

void HttpConnection::finishRequest()
{
    if (m_closing || !m_socket)
        return;
    if (!m_keepAlive) {
        m_closing = true;
        m_socket->disconnectFromHost();
        return;
    }
    m_waiting = false;
    http_parser_pause(&m_parser, 0);
    m_idle.start();
    parseBuffered();
}

bool HttpConnection::countHeaderBytes(size_t length)
{
    m_headerBytes += static_cast<qsizetype>(length);
    if (m_headerBytes <= httplimits::maxHeaderBytes)
        return true;
    m_rejectStatus = 431;
    return false;
}

int HttpConnection::onMessageBegin(http_parser* parser)
{
    HttpConnection* c = self(parser);
    c->m_request = HttpRequest{};
    c->m_url.clear();
    c->m_field.clear();
    c->m_value.clear();
    c->m_inValue = false;
    c->m_headerBytes = 0;
    c->m_rejectStatus = 0;
    return 0;
}

int HttpConnection::onUrl(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* c = self(parser);
    if (!c->countHeaderBytes(length))
        return 1;
    c->m_url.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onHeaderField(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* c = self(parser);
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

int HttpConnection::onHeaderValue(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* c = self(parser);
    if (!c->countHeaderBytes(length))
        return 1;
    c->m_inValue = true;
    c->m_value.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onHeadersComplete(http_parser* parser)
{
    HttpConnection* c = self(parser);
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

int HttpConnection::onBody(http_parser* parser, const char* at, size_t length)
{
    HttpConnection* c = self(parser);
    if (c->m_request.body.size() + static_cast<qsizetype>(length) > httplimits::maxBodyBytes) {
        c->m_rejectStatus = 413;
        return 1;
    }
    c->m_request.body.append(at, static_cast<qsizetype>(length));
    return 0;
}

int HttpConnection::onMessageComplete(http_parser* parser)
{
    // One request at a time: stop here until it has been answered.
    http_parser_pause(parser, 1);
    return 0;
}

} // namespace lumivo
