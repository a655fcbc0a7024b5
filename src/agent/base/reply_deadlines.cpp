/*
 * Arms two single-shot timers around one QNetworkReply; whichever fires first sets its flag and
 * aborts the reply.
 */
#include "base/reply_deadlines.h"

#include "base/clock.h"
#include "base/delays.h"

#include <QNetworkReply>

namespace lumivo {

ReplyDeadlines::ReplyDeadlines(QNetworkReply* reply, std::chrono::milliseconds total)
{
    m_connect.setSingleShot(true);
    m_connect.setInterval(AgentClock::instance().scaled(delays::httpConnectTimeout));
    // This timer runs only from socketStartedConnecting to requestSent, so a slow answer after the
    // request is out is left to the total deadline.
    QObject::connect(reply, &QNetworkReply::socketStartedConnecting, &m_connect, qOverload<>(&QTimer::start));
    QObject::connect(reply, &QNetworkReply::requestSent, &m_connect, &QTimer::stop);
    QObject::connect(&m_connect, &QTimer::timeout, reply, [this, reply] {
        m_connectTimedOut = true;
        reply->abort();
    });
    m_total.setSingleShot(true);
    QObject::connect(&m_total, &QTimer::timeout, reply, [this, reply] {
        m_totalPassed = true;
        reply->abort();
    });
    m_total.start(AgentClock::instance().scaled(total));
}

void ReplyDeadlines::stop()
{
    m_connect.stop();
    m_total.stop();
}

} // namespace lumivo
