/*
 * Sends HTTP requests through a QNetworkAccessManager and blocks, pumping the event loop, until
 * the reply finishes or waitUntil's time-out passes. postRaw and get append the path to the base
 * URL and hand the reply to finish, which gathers the status, body, parsed JSON and error text
 * into one Reply.
 */
#include "http_client.h"

#include "wait.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace mgmt_test {

Reply HttpClient::postRaw(const QString& path, const QByteArray& body)
{
    QNetworkRequest request(QUrl(m_baseUrl + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json; charset=utf-8");
    return finish(m_network.post(request, body));
}

Reply HttpClient::get(const QString& path)
{
    return finish(m_network.get(QNetworkRequest(QUrl(m_baseUrl + path))));
}

Reply HttpClient::finish(QNetworkReply* reply)
{
    // The server under test uses a throw-away self-signed certificate.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply] { reply->ignoreSslErrors(); });
    Reply out;
    // On time-out the reply is aborted, but the status and body are still read from whatever had
    // arrived.
    if (!waitUntil([reply] { return reply->isFinished(); })) {
        reply->abort();
        out.error = QStringLiteral("timed out");
    }
    out.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    out.raw = reply->readAll();
    // A transport error is reported only when no HTTP status came back, so a 404 or 500 leaves
    // error empty and the test checks status instead.
    if (out.error.isEmpty() && reply->error() != QNetworkReply::NoError && out.status == 0)
        out.error = reply->errorString();
    // Parsing without exceptions gives a discarded value on a non-JSON body, which is turned into
    // null here.
    out.json = Json::parse(out.raw.toStdString(), nullptr, false);
    if (out.json.is_discarded())
        out.json = nullptr;
    reply->deleteLater();
    return out;
}

} // namespace mgmt_test
