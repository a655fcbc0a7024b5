/*
 * Accepts TCP clients and, in every mode but Normal, misbehaves right away and never reads
 * commands. In Normal mode it sends the banner and installs a reader that cuts input at CR and
 * hands each line to handleLine. handleLine checks the password hash prefix and the syntax, then
 * answer() builds the reply from the power and input state. That state is shared by every
 * connection to this simulator. All replies go through sendLine, which can hold them back by
 * lineDelay.
 */
#include "pjlink_simulator.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace lumivo::sim {

namespace {

// peek reads at most this much; if that much arrives with no CR, the reader aborts the connection.
constexpr int kMaxLine = 256; // longer than any PJLink class 1 command

QString randomToken()
{
    // A 32-bit random number in hex, padded to 8 characters, so 0xbeef becomes "0000beef".
    return QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, QLatin1Char('0'));
}

} // namespace

PjlinkSimulator::PjlinkSimulator(Settings settings, QObject* parent) : QObject(parent), m_settings(std::move(settings))
{
    QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { accept(); });
}

bool PjlinkSimulator::listen(const QHostAddress& address, quint16 port)
{
    return m_server.listen(address, port);
}

void PjlinkSimulator::sendLine(QTcpSocket* socket, const QByteArray& line)
{
    // The QPointer lets a delayed write see that the socket was deleted after it disconnected, and
    // the timer's socket context drops the call too.
    QPointer<QTcpSocket> guard(socket);
    auto write = [guard, line] {
        if (guard && guard->state() == QAbstractSocket::ConnectedState)
            guard->write(line + '\r');
    };
    if (m_settings.lineDelay.count() > 0)
        QTimer::singleShot(m_settings.lineDelay, socket, write);
    else
        write();
}

void PjlinkSimulator::accept()
{
    // One newConnection signal can stand for several clients, so the loop drains them all.
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        ++m_connections;
        // Sockets are parented to the server and freed only through this deleteLater after the
        // peer disconnects.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        switch (m_settings.mode) {
        case Mode::Silent:
            // Reads and drops whatever comes, so the client's writes never block.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            continue;
        case Mode::Garbage: {
            static const char garbage[] = "\xff\xfe\xc3\x28 not a projector \xe2\x82\r";
            // The terminating NUL is left off the write.
            socket->write(garbage, sizeof garbage - 1);
        }
            continue;
        case Mode::EndlessLine: {
            // 64 KiB at a time while the client drains them; stops when it goes away.
            const QByteArray chunk(64 * 1024, 'x');
            // Refills only once the write buffer is empty, so at most one chunk is ever queued.
            QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [socket, chunk] {
                if (socket->bytesToWrite() == 0)
                    socket->write(chunk);
            });
            socket->write(chunk);
            continue;
        }
        case Mode::CloseMidLine:
            socket->write("PJLI");
            socket->disconnectFromHost();
            continue;
        case Mode::NoToken:
            // The banner asks for authentication but carries no token, and no reader is installed,
            // so nothing the client sends is answered.
            sendLine(socket, "PJLINK 1");
            continue;
        case Mode::Normal:
            break;
        }
        // Each connection gets its own token unless Settings fixes one.
        const QString token = m_settings.token.isEmpty() ? randomToken() : m_settings.token;
        const bool auth = !m_settings.password.isEmpty();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, token] {
            // peek does not consume input, so a line without its CR stays buffered until a later
            // readyRead completes it.
            while (socket->canReadLine() || socket->bytesAvailable() > 0) {
                QByteArray pending = socket->peek(kMaxLine);
                const qsizetype cr = pending.indexOf('\r');
                if (cr < 0) {
                    if (pending.size() >= kMaxLine)
                        socket->abort(); // a client that never ends its line
                    return;
                }
                // Consumes the line and its CR; handleLine gets the text without the CR.
                socket->read(cr + 1);
                handleLine(socket, token, pending.left(cr));
            }
        });
        // A password makes the banner "PJLINK 1 <token>"; without one it is "PJLINK 0".
        sendLine(socket, auth ? ("PJLINK 1 " + token).toUtf8() : QByteArray("PJLINK 0"));
    }
}

// When a password is set, each line must start with the hex MD5 of token plus password. A mismatch
// counts a failure and answers ERRA, and the line is not recorded.
void PjlinkSimulator::handleLine(QTcpSocket* socket, const QString& token, const QByteArray& raw)
{
    QString line = QString::fromUtf8(raw);
    if (!m_settings.password.isEmpty()) {
        const QString expected = QString::fromLatin1(
            QCryptographicHash::hash((token + m_settings.password).toUtf8(), QCryptographicHash::Md5).toHex());
        if (!line.startsWith(expected)) {
            ++m_authFailures;
            sendLine(socket, "PJLINK ERRA");
            return;
        }
        line = line.mid(expected.size());
    }
    // "%1" + four letters + " " + parameter.
    if (line.size() < 7 || !line.startsWith(QLatin1String("%1")) || line[6] != QLatin1Char(' ')) {
        // Echoes whatever stands where the command would be, which is shorter or empty for a short
        // line.
        sendLine(socket, "%1" + line.mid(2, 4).toUtf8() + "=ERR1");
        return;
    }
    // Upper-casing lets "%1powr 1" be taken as POWR.
    const QString command = line.mid(2, 4).toUpper();
    const QString parameter = line.mid(7);
    m_commands << command + QLatin1Char(' ') + parameter;
    // For example, "%1POWR 1" answers "%1POWR=OK".
    sendLine(socket, QStringLiteral("%1%2=%3").arg(QLatin1String("%1"), command, answer(command, parameter)).toUtf8());
}

// Checks run in order: an unknown command gives ERR1 even while failing, a known one gives ERR4
// while failing, then each command gets its own answer.
QString PjlinkSimulator::answer(const QString& command, const QString& parameter)
{
    static const QStringList known{QStringLiteral("POWR"), QStringLiteral("INPT"), QStringLiteral("AVMT"),
                                   QStringLiteral("ERST"), QStringLiteral("LAMP"), QStringLiteral("INST"),
                                   QStringLiteral("NAME"), QStringLiteral("INF1"), QStringLiteral("INF2"),
                                   QStringLiteral("INFO"), QStringLiteral("CLSS")};
    if (!known.contains(command))
        return QStringLiteral("ERR1");
    if (m_settings.failing)
        return QStringLiteral("ERR4");
    const bool query = parameter == u"?";
    const bool on = m_power == u"1";
    if (command == u"POWR") {
        if (query)
            return m_power;
        if (parameter != u"0" && parameter != u"1")
            return QStringLiteral("ERR2");
        m_power = parameter;
        return QStringLiteral("OK");
    }
    if (command == u"INPT") {
        // Queries get ERR3 too while the lamp is off.
        if (!on)
            return QStringLiteral("ERR3"); // inputs switch only while the lamp is on
        if (query)
            return m_input;
        if (!m_settings.inputs.contains(parameter))
            return QStringLiteral("ERR2");
        m_input = parameter;
        return QStringLiteral("OK");
    }
    // All commands below are query-only; any parameter other than "?" gives ERR2, AVMT included.
    if (!query)
        return QStringLiteral("ERR2");
    if (command == u"NAME")
        return m_settings.name;
    if (command == u"INF1")
        return m_settings.manufacturer;
    if (command == u"INF2")
        return m_settings.model;
    if (command == u"INFO")
        return QString();
    if (command == u"CLSS")
        return QStringLiteral("1");
    if (command == u"LAMP")
        return QStringLiteral("1234 ") + (on ? u'1' : u'0');
    if (command == u"ERST")
        return QStringLiteral("000000");
    if (command == u"INST")
        return m_settings.inputs.join(QLatin1Char(' '));
    // Only AVMT reaches this line: "30" while on, ERR3 while off.
    return on ? QStringLiteral("30") : QStringLiteral("ERR3"); // AVMT
}

} // namespace lumivo::sim
