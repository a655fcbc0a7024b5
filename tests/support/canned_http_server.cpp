/*
 * Serves canned HTTP/1.1 answers on a loopback port chosen by the system, in plain text or, after
 * useTls, over TLS. Each accepted connection gets its own buffer, and bytes collect in it until
 * the headers and the declared body are both complete. The request is then recorded and answered
 * from the table keyed by exact path, with a JSON 404 when the path is not in the table. The
 * answer says Connection: close and the server disconnects after writing it.
 */
#include "canned_http_server.h"

#include <QProcess>
#include <QSslSocket>
#include <QTemporaryDir>

namespace lumivo::test {

CannedHttpServer::CannedHttpServer()
{
    // Port 0 lets the system pick a free port, and baseUrl reads it back through serverPort().
    listen(QHostAddress::LocalHost, 0);
}

void CannedHttpServer::useTls(const QSslCertificate& certificate, const QSslKey& key)
{
    m_certificate = certificate;
    m_key = key;
}

QString CannedHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2").arg(m_certificate.isNull() ? "http" : "https").arg(serverPort());
}

void CannedHttpServer::incomingConnection(qintptr handle)
{
    QTcpSocket* socket = nullptr;
    if (m_certificate.isNull()) {
        socket = new QTcpSocket(this);
        socket->setSocketDescriptor(handle);
    } else {
        auto* tls = new QSslSocket(this);
        tls->setSocketDescriptor(handle);
        tls->setLocalCertificate(m_certificate);
        tls->setPrivateKey(m_key);
        // The certificate and key must be in place before the handshake starts; readyRead then
        // delivers the decrypted bytes.
        tls->startServerEncryption();
        socket = tls;
    }
    auto* buffer = new QByteArray;
    // The buffer belongs to the connection and is freed only when the connection disconnects.
    connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
        delete buffer;
        socket->deleteLater();
    });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
        buffer->append(socket->readAll());
        const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        RecordedRequest request;
        const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.method = first.value(0);
        request.path = first.value(1);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        // The body length comes from Content-Length, or 0 when it is absent. For example, headers
        // ending at offset 100 with a length of 20 need 124 buffered bytes before the request is
        // handled.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong();
        if (buffer->size() < headerEnd + 4 + length)
            return;
        request.body = buffer->mid(headerEnd + 4, length);
        m_requests.append(request);
        // Paths are matched exactly as sent, query string included.
        const CannedAnswer answer = m_answers.value(request.path, {404, R"({"detail":"not found"})", "application/json", {}});
        QByteArray response = "HTTP/1.1 " + QByteArray::number(answer.status) + " Canned\r\n";
        if (!answer.location.isEmpty())
            response += "Location: " + answer.location + "\r\n";
        response += "Content-Type: " + answer.contentType +
                    "\r\nContent-Length: " + QByteArray::number(answer.body.size()) + "\r\nConnection: close\r\n\r\n" +
                    answer.body;
        socket->write(response);
        socket->disconnectFromHost();
    });
}

bool makeSelfSignedCertificate(QSslCertificate& certificate, QSslKey& key)
{
    QTemporaryDir dir;
    QProcess openssl;
    // With -nodes the key is written without a passphrase, so QSslKey can read it directly. The
    // subjectAltName matches the IP address the server listens on.
    openssl.start(QStringLiteral("openssl"), {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                                              "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1", "-keyout",
                                              dir.filePath("key.pem"), "-out", dir.filePath("cert.pem")});
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        return false;
    QFile certFile(dir.filePath("cert.pem"));
    QFile keyFile(dir.filePath("key.pem"));
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return false;
    certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    return !certificate.isNull() && !key.isNull();
}

} // namespace lumivo::test
