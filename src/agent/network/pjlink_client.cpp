#include "network/pjlink_client.h"

#include "base/clock.h"
#include "base/timer_timeout.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <utility>

namespace lumivo {

namespace {

// One TCP connection with waits bounded by a deadline. Socket signals only record what happened
// and wake the waiting coroutine (a signal emitted while nothing awaits would be lost otherwise).
class Connection {
public:
    Connection()
    {
        m_wake.setSingleShot(true);
        m_socket.setReadBufferSize(PjlinkClient::kMaxLineBytes);
        QObject::connect(&m_socket, &QTcpSocket::connected, &m_wake, [this] { m_wake.start(0); });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_wake, [this] { m_wake.start(0); });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_wake, [this] {
            m_closed = true;
            m_wake.start(0);
        });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_wake, [this](QAbstractSocket::SocketError error) {
            if (error == QAbstractSocket::RemoteHostClosedError)
                m_closed = true;
            else if (!m_error)
                m_error = m_socket.errorString();
            m_wake.start(0);
        });
    }
    ~Connection() { m_socket.abort(); }

    // Connected with no-delay on; otherwise the reason.
    QCoro::Task<std::optional<QString>> open(const QString& host, qint64 port, std::chrono::milliseconds limit)
    {
        if (port < 1 || port > 65535)
            co_return QStringLiteral("Invalid port %1").arg(port);
        const qint64 deadline = now() + limit.count();
        m_socket.connectToHost(host, static_cast<quint16>(port));
        while (m_socket.state() != QAbstractSocket::ConnectedState) {
            if (m_error)
                co_return QString(*m_error); // a copy: the error stays for later reads
            if (m_closed || m_socket.state() == QAbstractSocket::UnconnectedState)
                co_return m_socket.errorString();
            if (now() >= deadline)
                co_return QString::fromLocal8Bit(std::strerror(ETIMEDOUT));
            co_await wait(deadline);
        }
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        co_return std::nullopt;
    }

    enum class LineEnd { Line, Closed, TimedOut, Failed };
    struct Line {
        LineEnd end;
        QString text; // decoded, malformed UTF-8 replaced; what arrived before CR, close or the cap
    };

    // Up to the next CR, the peer's close, kMaxLineBytes, or `limit`.
    QCoro::Task<Line> readLine(std::chrono::milliseconds limit)
    {
        const qint64 deadline = now() + limit.count();
        for (;;) {
            m_buffer += m_socket.read(PjlinkClient::kMaxLineBytes - m_buffer.size());
            const qsizetype cr = m_buffer.indexOf('\r');
            if (cr >= 0) {
                Line line{LineEnd::Line, QString::fromUtf8(m_buffer.left(cr))};
                m_buffer.remove(0, cr + 1);
                co_return line;
            }
            if (m_buffer.size() >= PjlinkClient::kMaxLineBytes)
                co_return Line{LineEnd::Line, QString::fromUtf8(std::exchange(m_buffer, {}))};
            if (m_error)
                co_return Line{LineEnd::Failed, *m_error};
            if (m_closed || m_socket.state() != QAbstractSocket::ConnectedState)
                co_return Line{LineEnd::Closed, QString::fromUtf8(std::exchange(m_buffer, {}))};
            if (now() >= deadline)
                co_return Line{LineEnd::TimedOut, {}};
            co_await wait(deadline);
        }
    }

    // Written in one piece; otherwise the reason.
    std::optional<QString> write(const QByteArray& bytes)
    {
        if (m_socket.write(bytes) != bytes.size())
            return m_socket.errorString();
        m_socket.flush();
        return std::nullopt;
    }

    void close()
    {
        m_socket.disconnect(&m_wake);
        m_socket.abort();
    }

private:
    static qint64 now() { return AgentClock::instance().monotonicMs(); }

    QCoro::Task<> wait(qint64 deadline)
    {
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, &m_wake, [this] { m_wake.start(0); });
        limit.start(std::max<qint64>(0, deadline - now()));
        co_await timerTimeout(m_wake);
    }

    QTcpSocket m_socket;
    QTimer m_wake;
    QByteArray m_buffer;
    bool m_closed = false;
    std::optional<QString> m_error;
};

bool holdsLineBreak(const QString& text)
{
    return text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'));
}

} // namespace

PjlinkClient::PjlinkClient(QString host, qint64 port, std::optional<QString> password, std::chrono::milliseconds timeout)
    : m_host(std::move(host)), m_port(port), m_timeout(timeout)
{
    if (password && !password->isEmpty())
        m_password = std::move(password);
}

QString PjlinkClient::authDigest(const QString& token, const QString& password)
{
    return QString::fromLatin1(QCryptographicHash::hash((token + password).toUtf8(), QCryptographicHash::Md5).toHex());
}

QCoro::Task<PjlinkResponse> PjlinkClient::send(QString command, QString parameter)
{
    // One command per line: a line break inside would smuggle a second command to the projector.
    if (holdsLineBreak(command) || holdsLineBreak(parameter))
        throw PjlinkException(QStringLiteral("Invalid command: line break in %1").arg(command.trimmed()));
    const QString target = QStringLiteral("%1:%2").arg(m_host).arg(m_port);

    Connection connection;
    const std::optional<QString> refused = co_await connection.open(m_host, m_port, m_timeout);
    if (refused)
        throw PjlinkException(QStringLiteral("Socket error: ") + *refused);

    auto lineOrThrow = [&](const Connection::Line& line) {
        if (line.end == Connection::LineEnd::TimedOut)
            throw PjlinkException(QStringLiteral("Timeout connecting to ") + target);
        if (line.end == Connection::LineEnd::Failed)
            throw PjlinkException(QStringLiteral("Socket error: ") + line.text);
        return line.text;
    };

    const Connection::Line bannerLine = co_await connection.readLine(m_timeout);
    const QString received = lineOrThrow(bannerLine);
    const PjlinkBanner banner = PjlinkBanner::parse(received);
    if (!banner.complete())
        throw PjlinkException(QStringLiteral("Invalid PJLink banner: ") + received);

    QString prefix;
    if (banner.wantsAuth) {
        if (!m_password)
            throw PjlinkException(QStringLiteral("Projector requires password"));
        prefix = authDigest(banner.random, *m_password);
    }
    const std::optional<QString> writeFailed = connection.write(
        (prefix + QStringLiteral("%1") + command + QLatin1Char(' ') + parameter + QLatin1Char('\r')).toUtf8());
    if (writeFailed)
        throw PjlinkException(QStringLiteral("Socket error: ") + *writeFailed);

    const Connection::Line reply = co_await connection.readLine(m_timeout);
    const QString replyText = lineOrThrow(reply);
    connection.close();
    co_return PjlinkResponse::parse(replyText);
}

QCoro::Task<PjlinkProbe> PjlinkClient::probe()
{
    Connection connection;
    const std::optional<QString> refused = co_await connection.open(m_host, m_port, m_timeout);
    if (refused)
        co_return PjlinkProbe::notPjlink;
    const Connection::Line line = co_await connection.readLine(m_timeout);
    connection.close();
    if (line.end != Connection::LineEnd::Line && line.end != Connection::LineEnd::Closed)
        co_return PjlinkProbe::notPjlink;
    co_return PjlinkBanner::parse(line.text).probe();
}

} // namespace lumivo
