#include "lan/http_response.h"

#include "base/errors.h"

namespace lumivo {
namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

const QList<QPair<QByteArray, QByteArray>>& HttpResponse::corsHeaders()
{
    static const QList<QPair<QByteArray, QByteArray>> headers{
        {"Access-Control-Allow-Origin", "*"},
        {"Access-Control-Allow-Methods", "GET, POST, OPTIONS"},
        {"Access-Control-Allow-Headers", "Content-Type, Authorization, X-Token"},
    };
    return headers;
}

void HttpResponse::sendJson(int status, const Json& body)
{
    if (m_started)
        throw StateError(QStringLiteral("Header already sent"));
    QList<QPair<QByteArray, QByteArray>> headers{{"Content-Type", "application/json; charset=utf-8"}};
    headers += corsHeaders();
    send(status, headers, QByteArray::fromStdString(body.dump()));
}

void HttpResponse::send(int status, const QList<QPair<QByteArray, QByteArray>>& headers, const QByteArray& body)
{
    if (m_started)
        throw StateError(QStringLiteral("Header already sent"));
    m_started = true;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += m_keepAlive ? "Connection: keep-alive\r\n\r\n" : "Connection: close\r\n\r\n";
    if (!m_headOnly)
        out += body;
    m_writer(out);
}

} // namespace lumivo
