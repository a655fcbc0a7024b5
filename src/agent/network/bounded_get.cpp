#include "network/bounded_get.h"

#include "base/clock.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTimer>
#include <qcorosignal.h>

#include <memory>

namespace lumivo {

QCoro::Task<std::optional<GetAnswer>> boundedGet(QUrl url, GetLimits limits)
{
    const AgentClock& clock = AgentClock::instance();
    QNetworkAccessManager client;
    if (!limits.useProxy)
        client.setProxy(QNetworkProxy::NoProxy);
    client.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    client.setAutoDeleteReplies(false);

    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    std::unique_ptr<QNetworkReply> reply(client.get(request));
    // The body is taken in reads of at most this size, so a fast endless page cannot fill memory.
    reply->setReadBufferSize(limits.chunkBytes);

    bool failed = false; // a limit passed or the body was too large
    bool enough = false; // the chunks wanted have been read
    bool headSeen = false;
    GetAnswer answer;
    int chunks = 0;

    const auto fail = [&] {
        failed = true;
        reply->abort();
    };
    const auto readChunk = [&] {
        if (failed || enough || reply->bytesAvailable() <= 0)
            return;
        answer.body += reply->read(limits.chunkBytes);
        ++chunks;
        if (limits.maxBodyBytes > 0 && answer.body.size() > limits.maxBodyBytes)
            fail();
        else if (limits.maxChunks > 0 && chunks >= limits.maxChunks) {
            enough = true;
            reply->abort();
        }
    };

    // One timer for the current phase, one for connecting (Qt has no connect time-out).
    QTimer phase;
    phase.setSingleShot(true);
    QObject::connect(&phase, &QTimer::timeout, reply.get(), fail);
    QTimer connecting;
    connecting.setSingleShot(true);
    QObject::connect(&connecting, &QTimer::timeout, reply.get(), fail);
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &connecting,
                     [&] { connecting.start(clock.scaled(limits.connect)); });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, reply.get(), [&] {
        connecting.stop();
        if (!headSeen)
            phase.start(clock.scaled(limits.head));
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, reply.get(), [&] {
        if (headSeen)
            return;
        headSeen = true;
        connecting.stop();
        phase.start(clock.scaled(limits.body));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, reply.get(), readChunk);
    // The await below resumes from the event loop: a limit must not strike after the end.
    QObject::connect(reply.get(), &QNetworkReply::finished, reply.get(), [&] {
        phase.stop();
        connecting.stop();
    });
    phase.start(clock.scaled(limits.open));

    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished);
    // What arrived with the end of the answer is its last read.
    readChunk();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    // Qt reports an error status (404, 401, 500, ...) as an error although the answer is whole.
    const bool errorStatus =
        (error >= QNetworkReply::ContentAccessDenied && error <= QNetworkReply::UnknownContentError) ||
        (error >= QNetworkReply::InternalServerError && error <= QNetworkReply::UnknownServerError);
    const bool complete = error == QNetworkReply::NoError || enough || errorStatus;
    if (failed || !status.isValid() || !complete)
        co_return std::nullopt;
    answer.status = status.toInt();
    answer.headers = reply->rawHeaderPairs();
    co_return answer;
}

} // namespace lumivo
