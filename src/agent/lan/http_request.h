#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrlQuery>
#include <http/request_reader.h>

namespace lumivo {

// One parsed HTTP request.
struct HttpRequest {
    QByteArray method;
    QString path; // without the query
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers; // names lower-cased
    QByteArray body;

    QByteArray header(const QByteArray& lowerName) const { return headers.value(lowerName); }
    QString queryValue(const QString& name) const { return query.queryItemValue(name, QUrl::FullyDecoded); }
};

// The request the reader has just completed, as the LAN API's routes take it.
inline HttpRequest httpRequestFrom(const http::RequestHead& head, QByteArray body)
{
    HttpRequest request;
    request.method = head.method;
    request.path = QString::fromUtf8(head.path);
    request.query = QUrlQuery(QString::fromUtf8(head.query));
    request.headers = head.headers;
    request.body = std::move(body);
    return request;
}

} // namespace lumivo
