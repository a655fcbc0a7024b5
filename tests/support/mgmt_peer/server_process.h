#pragma once
// The real lumivo-mgmt-server as a child process on 127.0.0.1 and a port of its choosing.
#include <QProcess>
#include <QString>
#include <QStringList>

namespace mgmt_test {

class ServerProcess {
public:
    ~ServerProcess();

    // A command prefix the server runs under (a network namespace's `ip netns exec NAME`).
    void setLauncher(const QStringList& launcher) { m_launcher = launcher; }

    // Starts the server with `arguments` (plus --quiet) and reads the port from its
    // "listening on <port>" line. False, with the reason in `error`, when it does not come up.
    bool start(const QStringList& arguments, QString& error);

    // Ends the server at once, as a crash or a power cut would.
    void kill();

    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>", or https when started with a certificate.
    QString baseUrl() const;
    QString relayUrl(const QString& deviceId) const;

private:
    QStringList m_launcher;
    QProcess m_process;
    quint16 m_port = 0;
    bool m_tls = false;
};

} // namespace mgmt_test
