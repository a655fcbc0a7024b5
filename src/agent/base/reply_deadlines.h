#pragma once
// The two limits Qt leaves out of an HTTP exchange: a connection time-out (the span from
// connecting until the request is out) and a deadline for the whole exchange. Either one aborts
// the reply and is remembered, so the caller can tell which ended it.
#include <QTimer>
#include <chrono>

class QNetworkReply;

namespace lumivo {

class ReplyDeadlines {
public:
    // `total` is a product delay, scaled like the connection time-out. Made right after the
    // request, before the event loop runs.
    ReplyDeadlines(QNetworkReply* reply, std::chrono::milliseconds total);
    ReplyDeadlines(const ReplyDeadlines&) = delete;
    ReplyDeadlines& operator=(const ReplyDeadlines&) = delete;

    // Once the reply has finished: neither limit strikes after the end.
    void stop();
    bool connectTimedOut() const { return m_connectTimedOut; }
    bool totalPassed() const { return m_totalPassed; }

private:
    QTimer m_connect;
    QTimer m_total;
    bool m_connectTimedOut = false;
    bool m_totalPassed = false;
};

} // namespace lumivo
