#pragma once
// One plain GET whose every phase has a time limit and whose body is read only up to a bound, for
// talking to devices and services the agent does not control (a site's router, a public address
// service). Each call has its own client, closed forcibly at the end.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

struct GetLimits {
    std::chrono::milliseconds connect; // from starting to connect until the request is out
    std::chrono::milliseconds open;    // from the start until the request is out
    std::chrono::milliseconds head;    // from the request being out until the response head
    std::chrono::milliseconds body;    // from the head until the body is read
    int maxChunks = 0;                 // 0: the whole body; else at most this many reads
    qint64 chunkBytes = 64 * 1024;     // the most one read takes
    qint64 maxBodyBytes = 0;           // 0: no bound beyond the chunks; else a larger body fails
    bool useProxy = false;             // devices on the LAN are always reached directly
};

struct GetAnswer {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers; // as received
    QByteArray body;                              // possibly only its first chunks
};

// The answer whatever its status (an error page is an answer), without following redirects; none
// on any failure or when a limit is passed. Limits are product delays (the agent clock scales them).
QCoro::Task<std::optional<GetAnswer>> boundedGet(QUrl url, GetLimits limits);

} // namespace lumivo
