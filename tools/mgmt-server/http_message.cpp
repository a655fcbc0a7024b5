#include "http_message.h"

#include <QList>
#include <QUrl>

#include <cctype>

namespace mgmt {

namespace {

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool headerHasToken(const std::string& value, const std::string& token)
{
    for (const QByteArray& part : QByteArray::fromStdString(lower(value)).split(','))
        if (part.trimmed().toStdString() == token)
            return true;
    return false;
}

const char* reasonPhrase(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 409:
        return "Conflict";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

std::string HttpRequest::header(const std::string& lowerName) const
{
    const auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

bool HttpRequest::expectsContinue() const
{
    return lower(header("expect")) == "100-continue";
}

bool HttpRequest::keepAlive() const
{
    const std::string connection = header("connection");
    if (version == "HTTP/1.0")
        return headerHasToken(connection, "keep-alive");
    return !headerHasToken(connection, "close");
}

bool HttpRequest::isWebSocketUpgrade() const
{
    return method == "GET" && headerHasToken(header("connection"), "upgrade") &&
           lower(header("upgrade")) == "websocket";
}

HttpResponse HttpResponse::json(int status, const Json& body)
{
    return {status, dumpJson(body), "application/json"};
}

HttpResponse HttpResponse::error(int status, const std::string& detail)
{
    return json(status, Json{{"detail", detail}});
}

std::variant<HttpRequest, HeadError> requestFromHead(const lumivo::http::RequestHead& head)
{
    HttpRequest request;
    request.method = head.method.toStdString();
    request.version = "HTTP/" + std::to_string(head.versionMajor) + "." + std::to_string(head.versionMinor);
    const QUrl target = QUrl::fromEncoded(head.target);
    if (!target.isValid() || !head.target.startsWith('/'))
        return HeadError{400, "malformed request target"};
    request.path = target.path(QUrl::FullyDecoded).toStdString();
    request.query = QUrlQuery(target);
    for (auto it = head.headers.cbegin(); it != head.headers.cend(); ++it)
        request.headers[it.key().toStdString()] = it.value().trimmed().toStdString();

    if (head.chunked || !request.header("transfer-encoding").empty())
        return HeadError{411, "send the body with Content-Length"};
    request.contentLength = static_cast<qint64>(head.contentLength.value_or(0));
    return request;
}

QByteArray serializeResponse(const HttpResponse& response, bool keepAlive)
{
    QByteArray out;
    out += "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    out += "Content-Type: " + QByteArray::fromStdString(response.contentType) + "\r\n";
    if (!response.withoutLength)
        out += "Content-Length: " + QByteArray::number(qsizetype(response.body.size())) + "\r\n";
    out += keepAlive && !response.withoutLength ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    out += QByteArray::fromStdString(response.body);
    return out;
}

} // namespace mgmt
