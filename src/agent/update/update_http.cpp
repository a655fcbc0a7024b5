#include "update/update_http.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "base/reply_deadlines.h"
#include "l10n/tr.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>
#include <qcoronetworkreply.h>

#include <cerrno>
#include <cstring>

namespace lumivo::update {
namespace {

// Qt 6.4 ends a third followed redirect without an answer: two is the most that works.
constexpr int kMaxRedirects = 2;

// A GET with the connection time-out and the deadline for the whole exchange, and optionally a
// limit on the silence between two pieces.
struct Exchange {
    std::shared_ptr<QNetworkAccessManager> client;
    std::unique_ptr<QNetworkReply> reply;
    const std::chrono::milliseconds total;
    const std::optional<std::chrono::milliseconds> stall;
    std::optional<ReplyDeadlines> deadlines;
    QTimer stallTimer;
    bool stalled = false;
    int redirects = 0;
    std::optional<QString> redirectRefusal;

    Exchange(const HttpClients& clients, const AgentConfig& config, const QString& url, std::chrono::milliseconds total,
             std::optional<std::chrono::milliseconds> stall = std::nullopt)
        : client(clients.client()), total(total), stall(stall)
    {
        QNetworkRequest request{QUrl(url)};
        // A mirror may redirect a download, but only a few times and only to https: the signature
        // vouches for the package's bytes, not for the road they took.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
        reply.reset(client->get(request));
        QObject::connect(reply.get(), &QNetworkReply::redirected, reply.get(), [this](const QUrl& target) {
            if (target.scheme() != u"https")
                redirectRefusal = QStringLiteral("redirect to %1 refused: downloads follow https redirects only")
                                      .arg(target.toString().left(200));
            else if (++redirects > kMaxRedirects)
                redirectRefusal = QStringLiteral("more than %1 redirects").arg(kMaxRedirects);
            if (redirectRefusal)
                reply->abort();
            else
                emit reply->redirectAllowed();
        });
        clients.applyTls(config, reply.get());
        deadlines.emplace(reply.get(), total);
        if (stall) {
            stallTimer.setSingleShot(true);
            stallTimer.setInterval(AgentClock::instance().scaled(*stall));
            QObject::connect(&stallTimer, &QTimer::timeout, reply.get(), [this] {
                stalled = true;
                reply->abort();
            });
            // Any progress, headers included, restarts the silence count.
            QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &stallTimer, qOverload<>(&QTimer::start));
            QObject::connect(reply.get(), &QNetworkReply::readyRead, &stallTimer, qOverload<>(&QTimer::start));
            stallTimer.start();
        }
    }

    void stopTimers()
    {
        deadlines->stop();
        stallTimer.stop();
    }

    int status() const { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

    // The failure below HTTP, when there is one.
    std::optional<QString> transportFailure() const
    {
        if (deadlines->connectTimedOut())
            return QStringLiteral("Connection timed out");
        if (deadlines->totalPassed())
            return QStringLiteral("Operation timed out: the transfer was not done within %1 s")
                .arg(delays::wholeSeconds(total));
        if (stalled)
            return QStringLiteral("Operation timed out: no data for %1 s").arg(delays::wholeSeconds(*stall));
        if (redirectRefusal)
            return redirectRefusal;
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return reply->errorString();
        // No final answer came (Qt leaves the interim 100 when a connection ends early).
        if (status.toInt() < 200)
            return QStringLiteral("no answer from %1").arg(reply->url().toString().left(200));
        return std::nullopt;
    }
};

QString sizeCapText(qint64 limit)
{
    return QStringLiteral("answer larger than %1 bytes").arg(limit);
}

} // namespace

QCoro::Task<TextAnswer> getText(const HttpClients& clients, const AgentConfig& config, const QString& url, qint64 limit)
{
    Exchange exchange(clients, config, url, delays::serverCallDeadline);
    bool tooLarge = false;
    QNetworkReply* reply = exchange.reply.get();
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [&tooLarge, reply, limit](qint64 got, qint64 total) {
                         if (got > limit || total > limit) {
                             tooLarge = true;
                             reply->abort();
                         }
                     });
    co_await qCoro(reply).waitForFinished();
    exchange.stopTimers();
    if (tooLarge)
        throw StateError(sizeCapText(limit));
    if (const std::optional<QString> failure = exchange.transportFailure())
        throw StateError(*failure);
    TextAnswer answer;
    answer.status = exchange.status();
    answer.body = reply->readAll();
    co_return answer;
}

QCoro::Task<> downloadFile(const HttpClients& clients, const AgentConfig& config, const QString& url,
                           const QString& path, const ProgressStep& onProgress, const ChunkSink& onChunk, qint64 limit)
{
    QFile file(path);
    // Unbuffered: a full disk fails the write of the piece that does not fit.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered))
        throw StateError(file.errorString());

    Exchange exchange(clients, config, url, delays::downloadTotal, delays::downloadStall);
    QNetworkReply* reply = exchange.reply.get();
    // Nothing is buffered beyond one piece: each piece goes to the file as it arrives.
    reply->setReadBufferSize(256 * 1024);
    std::optional<QString> failure;
    qint64 received = 0;
    QByteArray errorBody;
    auto drain = [&] {
        if (failure || !reply->isOpen())
            return;
        const int status = exchange.status();
        if (status != 0 && (status < 200 || status > 299)) {
            if (errorBody.size() < 64 * 1024)
                errorBody += reply->read(64 * 1024 - errorBody.size());
            reply->readAll();
            return;
        }
        const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                 ? reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                 : -1;
        if (total > limit) {
            failure = QStringLiteral("update package larger than %1 bytes").arg(limit);
            reply->abort();
            return;
        }
        const QByteArray piece = reply->readAll();
        if (piece.isEmpty())
            return;
        received += piece.size();
        if (received > limit) {
            failure = QStringLiteral("update package larger than %1 bytes").arg(limit);
            reply->abort();
            return;
        }
        if (onChunk)
            onChunk(piece.constData(), piece.size());
        errno = 0;
        if (file.write(piece) != piece.size()) {
            // The OS's reason (a full disk, a file size limit); Qt reports a short write as unknown.
            failure = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
            reply->abort();
            return;
        }
        if (onProgress)
            onProgress(received, total);
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    co_await qCoro(reply).waitForFinished();
    exchange.stopTimers();
    drain();
    const bool flushed = file.flush();
    const QString fileError = file.errorString();
    file.close();

    if (failure)
        throw StateError(*failure);
    if (const std::optional<QString> transport = exchange.transportFailure())
        throw StateError(*transport);
    const int status = exchange.status();
    if (status < 200 || status > 299)
        throw StateError(
            lumivo::tr("다운로드 실패 HTTP {0}: {1}", QString::number(status), QString::fromUtf8(errorBody)));
    // A transfer cut off after the headers: the body is short of what was announced.
    if (reply->error() != QNetworkReply::NoError)
        throw StateError(reply->errorString());
    if (!flushed)
        throw StateError(fileError);
}

} // namespace lumivo::update
