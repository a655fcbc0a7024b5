/*
 * Keeps one agent per machine by listening on a loopback TCP port. The copy that gets the port
 * writes a random key to a file. It greets each connection with its pid and reads one line made of
 * the key and a verb, answering ok or refused and emitting requested on ok. A later copy probes
 * the port: a greeting marks an agent, and given a request and a key folder, the probe sends the
 * key read from the file. claimLock retries until the port is won, an agent answers, or a foreign
 * holder outlasts the wait limit.
 */
#include "app/single_instance.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/file_io.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace lumivo {
namespace {

// A probe counts a holder as an agent only when the holder's first line starts with these 20
// characters; the pid follows them.
constexpr char kGreeting[] = "lumivo-remote-agent ";
constexpr qint64 kMaxLine = 256;
// A copy that is alive answers at once; these only bound a stuck or foreign holder.
constexpr int kConnectMs = 1000;
constexpr int kAnswerMs = 2000;

QByteArray verbOf(InstanceRequest request)
{
    // Maps each request to the word sent on the wire; requestOf searches the same three requests
    // to map a word back, so the two stay in step.
    switch (request) {
    case InstanceRequest::Show:
        return "show";
    case InstanceRequest::Quit:
        return "quit";
    case InstanceRequest::Restart:
        return "restart";
    }
    return {};
}

std::optional<InstanceRequest> requestOf(const QByteArray& verb)
{
    for (InstanceRequest r : {InstanceRequest::Show, InstanceRequest::Quit, InstanceRequest::Restart}) {
        if (verbOf(r) == verb)
            return r;
    }
    return std::nullopt;
}

// Compares without stopping at the first difference, so timing tells nothing about the key.
bool sameKey(const QByteArray& a, const QByteArray& b)
{
    // A key of a different length, or an empty one, never matches; when acquire could not write a
    // key, m_key stays empty and every request is refused.
    if (a.size() != b.size() || a.isEmpty())
        return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::optional<QByteArray> readLineWithin(QTcpSocket& socket, int ms)
{
    // Waits in steps of up to ms each until a whole line is buffered. More than kMaxLine bytes
    // without a line end, or a wait with no new data, gives up.
    while (!socket.canReadLine()) {
        if (socket.bytesAvailable() > kMaxLine || !socket.waitForReadyRead(ms))
            return std::nullopt;
    }
    return socket.readLine(kMaxLine).trimmed();
}

} // namespace

QString SingleInstanceLock::keyFile(const QString& keyFolder)
{
    return keyFolder + QStringLiteral("/instance.key");
}

bool SingleInstanceLock::acquire(quint16 port, const std::optional<QString>& keyFolder)
{
    // Failing to listen means the port is held, by another copy or by another program; claimLock
    // tells which by probing.
    if (!m_server.listen(QHostAddress::LocalHost, port))
        return false;
    if (keyFolder && QDir().mkpath(*keyFolder)) {
        // 24 random bytes, filled as six 32-bit words, become a 48-character hex key.
        QByteArray random(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(random.data()), random.size() / 4);
        const QByteArray key = random.toHex();
        try {
            // Mode 0600 lets only the file's owner read the key, and so send requests.
            writeFileAtomically(keyFile(*keyFolder), key, 0600);
            m_key = key;
        } catch (const std::exception&) {
            // Without a key the lock still works; later copies just cannot hand over requests.
        }
    }
    // Connected only after listening succeeds, so the failed acquires that claimLock repeats add
    // no handlers.
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection())
            greet(socket);
    });
    return true;
}

void SingleInstanceLock::greet(QTcpSocket* socket)
{
    socket->write(kGreeting + QByteArray::number(QCoreApplication::applicationPid()) + "\n");
    // Parented to the socket, so the timer goes away with it; the timer aborts a connection that
    // has not finished within kAnswerMs.
    auto* limit = new QTimer(socket);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, socket, [socket] { socket->abort(); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > kMaxLine)
                socket->abort();
            return;
        }
        // The line must be exactly the key, one space and a verb; anything else, or a wrong key,
        // gets the answer refused.
        const QList<QByteArray> words = socket->readLine(kMaxLine).trimmed().split(' ');
        const std::optional<InstanceRequest> request =
            words.size() == 2 && sameKey(words[0], m_key) ? requestOf(words[1]) : std::nullopt;
        socket->write(request ? "ok\n" : "refused\n");
        // Out now: a quit ends the event loop before a queued write would go.
        socket->flush();
        socket->disconnectFromHost();
        // requested is emitted only after the answer has been flushed and the socket told to
        // disconnect.
        if (request)
            emit requested(*request);
    });
    limit->start(kAnswerMs);
}

LockHolder SingleInstanceLock::probe(quint16 port, std::optional<InstanceRequest> request,
                                     const std::optional<QString>& keyFolder)
{
    LockHolder holder;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    // Connecting to a port nobody listens on can connect the socket to itself: that is no copy.
    if (!socket.waitForConnected(kConnectMs) || socket.localPort() == port)
        return holder;
    const std::optional<QByteArray> greeting = readLineWithin(socket, kAnswerMs);
    if (!greeting || !greeting->startsWith(kGreeting))
        return holder;
    holder.isAgent = true;
    bool numeric = false;
    // sizeof counts the terminating zero, so subtracting one skips exactly the 20 greeting
    // characters: "lumivo-remote-agent 4242" gives pid 4242. A missing or non-positive number
    // leaves pid unset.
    const qint64 pid = greeting->mid(sizeof(kGreeting) - 1).toLongLong(&numeric);
    if (numeric && pid > 0)
        holder.pid = pid;
    if (!request || !keyFolder)
        return holder;
    QFile keyFile(SingleInstanceLock::keyFile(*keyFolder));
    // An unreadable key file leaves requestAccepted false, while the holder still counts as an
    // agent.
    if (!keyFile.open(QIODevice::ReadOnly))
        return holder;
    socket.write(keyFile.read(kMaxLine).trimmed() + ' ' + verbOf(*request) + '\n');
    socket.flush();
    const std::optional<QByteArray> answer = readLineWithin(socket, kAnswerMs);
    // Only the exact answer ok counts as accepted; refused or silence does not.
    holder.requestAccepted = answer && *answer == "ok";
    return holder;
}

QString pidText(const LockHolder& holder)
{
    return holder.pid ? QStringLiteral(" (pid %1)").arg(*holder.pid) : QString();
}

LockClaim claimLock(SingleInstanceLock& lock, quint16 port, std::optional<InstanceRequest> request,
                    const std::optional<QString>& keyFolder, const std::function<void(const QString& line)>& say)
{
    bool waiting = false;
    const qint64 giveUpAt =
        AgentClock::instance().monotonicMs() + AgentClock::instance().scaled(delays::lockForeignHolderLimit).count();
    while (!lock.acquire(port, keyFolder)) {
        const LockHolder holder = SingleInstanceLock::probe(port, request, keyFolder);
        // An answering agent ends the claim at once, whether or not it accepted the request.
        if (holder.isAgent) {
            QString line = QStringLiteral("another copy is running%1").arg(pidText(holder));
            if (request == InstanceRequest::Show)
                line += holder.requestAccepted ? QStringLiteral("; it shows its console now")
                                               : QStringLiteral("; it belongs to another user or did not answer, "
                                                                "so its console could not be shown");
            say(line + QStringLiteral("; exiting"));
            return LockClaim::CopyRunning;
        }
        if (AgentClock::instance().monotonicMs() >= giveUpAt) {
            say(QStringLiteral("127.0.0.1:%1 is still held by another program after %2 s; exiting without "
                               "starting (free the port, or reserve it with net.ipv4.ip_local_reserved_ports)")
                    .arg(port)
                    .arg(delays::wholeSeconds(delays::lockForeignHolderLimit)));
            return LockClaim::PortBlocked;
        }
        // The waiting message is printed once, however many retries follow.
        if (!waiting) {
            say(QStringLiteral("127.0.0.1:%1, which marks the running copy, is held by another program; "
                               "waiting for it to let go")
                    .arg(port));
            waiting = true;
        }
        QThread::msleep(static_cast<unsigned long>(AgentClock::instance().scaled(delays::lockRetry).count()));
    }
    if (waiting)
        say(QStringLiteral("the port is free again; starting"));
    return LockClaim::Held;
}

} // namespace lumivo
