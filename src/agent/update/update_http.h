#pragma once
// The two GETs of the self-update: a small text (manifest, signature) read into memory, and the
// package streamed to a file so that it is never held in memory.
#include "base/agent_config.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include <qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumivo::update {

// The agent's HTTP client, supplied by the server link that owns and shares it, and the
// configuration's certificate policy for each of its replies.
struct HttpClients {
    std::function<std::shared_ptr<QNetworkAccessManager>()> client;
    std::function<void(const AgentConfig&, QNetworkReply*)> applyTls;
};

struct TextAnswer {
    int status = 0;
    QByteArray body;
};

// Limits: a manifest or signature is small; a package is capped so an endless body cannot fill
// the disk.
inline constexpr qint64 kMaxTextBytes = 1024 * 1024;
inline constexpr qint64 kMaxPackageBytes = 512LL * 1024 * 1024;

// GET of a small text. Throws StateError on a connection failure, an answer over `limit`, or no
// whole answer within the server call deadline.
QCoro::Task<TextAnswer> getText(const HttpClients& clients, const AgentConfig& config, const QString& url,
                                qint64 limit = kMaxTextBytes);

// Called after each piece written: bytes so far and the announced length (-1 when none).
using ProgressStep = std::function<void(qint64 received, qint64 total)>;
// Called with each piece of the body before it is written.
using ChunkSink = std::function<void(const char* data, qsizetype size)>;

// Streams the body of a 2xx answer into `path`. A status outside 200..299 fails with
// "다운로드 실패 HTTP {0}: {1}". The file is flushed and closed also when the transfer fails. A
// transfer that brings no byte for the stall limit, or is not done within the total limit, fails.
QCoro::Task<> downloadFile(const HttpClients& clients, const AgentConfig& config, const QString& url,
                           const QString& path, const ProgressStep& onProgress, const ChunkSink& onChunk,
                           qint64 limit = kMaxPackageBytes);

} // namespace lumivo::update
