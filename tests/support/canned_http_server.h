#pragma once
// A small real HTTP/1.1 server on 127.0.0.1 that answers each path with a canned status and body
// and records what it was sent; with a certificate it speaks TLS.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>

namespace lumivo::test {

struct CannedAnswer {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QByteArray location; // sent as a Location header when not empty
};

struct RecordedRequest {
    QByteArray method;
    QByteArray path;
    QByteArray body;
    QHash<QByteArray, QByteArray> headers; // lower-case names
};

class CannedHttpServer : public QTcpServer {
    Q_OBJECT

public:
    CannedHttpServer();
    void answer(const QByteArray& path, int status, const QByteArray& body,
                const QByteArray& contentType = "application/json")
    {
        m_answers[path] = {status, body, contentType, {}};
    }
    // Answers `path` with a redirect to `location`.
    void redirect(const QByteArray& path, int status, const QByteArray& location)
    {
        m_answers[path] = {status, "moved", "text/plain", location};
    }
    void useTls(const QSslCertificate& certificate, const QSslKey& key);
    QString baseUrl() const;
    const QList<RecordedRequest>& requests() const { return m_requests; }

protected:
    void incomingConnection(qintptr handle) override;

private:
    void serve(QTcpSocket* socket);

    QHash<QByteArray, CannedAnswer> m_answers;
    QList<RecordedRequest> m_requests;
    QSslCertificate m_certificate;
    QSslKey m_key;
};

// A self-signed certificate for 127.0.0.1 made with the openssl tool.
bool makeSelfSignedCertificate(QSslCertificate& certificate, QSslKey& key);

} // namespace lumivo::test
