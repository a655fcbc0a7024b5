/*
 * Runs the server binary as a child process, optionally behind a launcher prefix, and learns its
 * port from the first line it prints. start must succeed before baseUrl or relayUrl mean anything,
 * since both read the port and TLS flag that it sets. The destructor stops a child that is still
 * running.
 */
#include "server_process.h"

#include <QDeadlineTimer>

namespace mgmt_test {

ServerProcess::~ServerProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Asks the child to stop first, and kills it only if it has not exited within three seconds.
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

void ServerProcess::kill()
{
    m_process.kill();
    m_process.waitForFinished(3000);
}

bool ServerProcess::start(const QStringList& arguments, QString& error)
{
    // TLS is inferred only from the certificate option being present, and it selects https and wss
    // in the URLs.
    m_tls = arguments.contains(QStringLiteral("--tls-cert"));
    const QStringList command = m_launcher + QStringList{QStringLiteral(MGMT_SERVER_BINARY)} + arguments +
                                QStringList{QStringLiteral("--quiet")};
    m_process.start(command.first(), command.mid(1));
    if (!m_process.waitForStarted(5000)) {
        error = m_process.errorString();
        return false;
    }
    // One ten-second deadline covers every read, so repeated partial output cannot stretch the
    // wait.
    const QDeadlineTimer deadline(10'000);
    while (!m_process.canReadLine()) {
        if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            error = QStringLiteral("no port line; stderr: ") + QString::fromLocal8Bit(m_process.readAllStandardError());
            return false;
        }
    }
    const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
    const QString prefix = QStringLiteral("listening on ");
    bool ok = false;
    // "listening on 8443" gives 8443; any other prefix, or a number outside 1..65535, leaves ok
    // false or the port 0, and start fails.
    m_port = line.startsWith(prefix) ? line.mid(prefix.size()).toUShort(&ok) : 0;
    if (!ok || m_port == 0) {
        error = QStringLiteral("unexpected first line: ") + line;
        return false;
    }
    return true;
}

QString ServerProcess::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_tls ? "https" : "http").arg(m_port);
}

QString ServerProcess::relayUrl(const QString& deviceId) const
{
    return QStringLiteral("%1://127.0.0.1:%2/ws/agent/%3").arg(m_tls ? "wss" : "ws").arg(m_port).arg(deviceId);
}

} // namespace mgmt_test
