#include "server/relay_connection.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/input_limits.h"
#include "server/api_client.h"
#include "server/relay_failures.h"
#include "server/relay_wakeup.h"

#include <QTimer>
#include <QWebSocket>

namespace lumivo {
namespace {

// One text whether Qt refused the message from a frame's header or receiveFrame counted past it.
QString tooLargeText()
{
    return QStringLiteral("relay message larger than %1 bytes").arg(limits::maxRelayMessageBytes);
}

} // namespace

RelayConnection::RelayConnection(RelayWakeup& wake)
    : m_wake(wake), m_socket(new QWebSocket), m_handlers(std::make_unique<QObject>()),
      m_pingTimer(std::make_unique<QTimer>())
{
    // Plain handlers, connected before opening: they only record what happened and wake the
    // relay, which acts on it from the event loop.
    QObject* context = m_handlers.get();
    QObject::connect(m_socket, &QWebSocket::connected, context, [this] {
        m_connected = true;
        m_wake.wakeAll();
    });
    // A frame larger than a whole message may be is refused (1009) from its header, before it is
    // buffered; a message is counted frame by frame as it arrives (see receiveFrame).
    m_socket->setMaxAllowedIncomingFrameSize(limits::maxRelayMessageBytes);
    QObject::connect(m_socket, &QWebSocket::textFrameReceived, context,
                     [this](const QString& frame, bool last) { receiveFrame(frame, last); });
    QObject::connect(m_socket, &QWebSocket::disconnected, context, [this] {
        if (m_socket->closeCode() == QWebSocketProtocol::CloseCodeTooMuchData && !m_refused)
            m_refused = tooLargeText();
        markEnded();
    });
    QObject::connect(m_socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), context,
                     [this](QAbstractSocket::SocketError error) {
                         if (!m_error) {
                             m_error = error;
                             m_errorText = m_socket->errorString();
                         }
                         markEnded();
                     });
    QObject::connect(m_socket, &QWebSocket::textMessageReceived, context, [this](const QString& text) { receive(text); });
    QObject::connect(m_socket, &QWebSocket::pong, context, [this] { m_awaitingPong = false; });
    // Precise: a coarse timer may fire early and give the pong less than a full interval.
    m_pingTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_pingTimer.get(), &QTimer::timeout, context, [this] { onPingDue(); });
}

RelayConnection::~RelayConnection()
{
    m_handlers.reset();
    m_pingTimer.reset();
    m_socket->abort();
    m_socket->deleteLater();
}

QCoro::Task<bool> RelayConnection::open(const QUrl& url, bool insecureTls,
                                        std::function<void(const QString& host)> onInsecureHost)
{
    if (insecureTls) {
        QObject::connect(m_socket, &QWebSocket::sslErrors, m_handlers.get(),
                         [this, host = url.host(), onInsecureHost = std::move(onInsecureHost)] {
                             m_socket->ignoreSslErrors();
                             onInsecureHost(host);
                         });
    }

    // QWebSocket has no time-outs of its own. The connection gets the usual connect limit; once
    // the upgrade request is out (the first bytes written), a busy server may take up to the
    // server call deadline to answer it.
    QTimer limit;
    limit.setSingleShot(true);
    limit.setTimerType(Qt::PreciseTimer);
    QObject::connect(&limit, &QTimer::timeout, m_handlers.get(), [this] {
        m_timedOut = true;
        m_socket->abort();
        markEnded();
    });
    bool upgradeSent = false;
    const QMetaObject::Connection written =
        QObject::connect(m_socket, &QWebSocket::bytesWritten, m_handlers.get(), [&limit, &upgradeSent] {
            if (upgradeSent)
                return;
            upgradeSent = true;
            limit.start(AgentClock::instance().scaled(delays::serverCallDeadline));
        });
    limit.start(AgentClock::instance().scaled(delays::httpConnectTimeout));
    m_socket->open(url);

    while (!m_connected && !m_ended)
        co_await m_wake.wait();
    limit.stop();
    QObject::disconnect(written);

    if (m_connected && !m_ended) {
        m_pingTimer->start(AgentClock::instance().scaled(delays::relayPingInterval));
        co_return true;
    }
    m_socket->abort();
    if (m_cancelled)
        co_return false;
    if (m_timedOut)
        throwOpenTimeout();
    if (m_error)
        throwOpenFailure(url, *m_error, m_errorText);
    throw TransportError(TransportError::Kind::Socket, QStringLiteral("Connection closed before the relay opened"));
}

void RelayConnection::receiveFrame(const QString& frame, bool last)
{
    m_messageBytes += frame.size();
    if (m_messageBytes > limits::maxRelayMessageBytes && !m_ended)
        refuse(tooLargeText());
    if (last)
        m_messageBytes = 0;
}

void RelayConnection::receive(const QString& text)
{
    if (m_ended)
        return;
    if (m_inbox.size() >= static_cast<std::size_t>(limits::maxRelayQueuedMessages) ||
        m_inboxBytes + text.size() > limits::maxRelayQueuedBytes) {
        refuse(QStringLiteral("relay queue full: more than %1 messages or %2 bytes waiting")
                   .arg(limits::maxRelayQueuedMessages)
                   .arg(limits::maxRelayQueuedBytes));
        return;
    }
    m_inboxBytes += text.size();
    m_inbox.push_back(text);
    m_wake.wakeAll();
}

void RelayConnection::refuse(const QString& reason)
{
    m_refused = reason;
    m_inbox.clear();
    m_inboxBytes = 0;
    m_socket->close(QWebSocketProtocol::CloseCodeTooMuchData, reason);
    markEnded();
}

QCoro::Task<std::optional<QString>> RelayConnection::nextMessage()
{
    while (m_inbox.empty() && !m_ended)
        co_await m_wake.wait();
    if (m_refused)
        throw AgentError(*m_refused);
    // Frames still waiting when the connection ends are not run: their answers could not be sent.
    if (m_ended)
        co_return std::nullopt;
    QString text = std::move(m_inbox.front());
    m_inbox.pop_front();
    m_inboxBytes -= text.size();
    co_return text;
}

bool RelayConnection::isOpen() const
{
    return !m_ended && m_socket->state() == QAbstractSocket::ConnectedState;
}

bool RelayConnection::send(const QString& text)
{
    if (m_refused)
        throw AgentError(*m_refused);
    if (!isOpen())
        return false;
    const qint64 size = text.toUtf8().size();
    return m_socket->sendTextMessage(text) == size;
}

void RelayConnection::close()
{
    if (m_ended)
        return;
    m_cancelled = true;
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal);
    else
        abort();
}

void RelayConnection::abort()
{
    m_cancelled = true;
    m_socket->abort();
    markEnded();
}

void RelayConnection::onPingDue()
{
    // The previous ping is still unanswered when the next one is due: the line is dead.
    if (m_awaitingPong) {
        m_socket->abort();
        markEnded();
        return;
    }
    m_awaitingPong = true;
    m_socket->ping();
}

void RelayConnection::markEnded()
{
    if (!m_ended)
        m_pingTimer->stop();
    m_ended = true;
    m_wake.wakeAll();
}

} // namespace lumivo
