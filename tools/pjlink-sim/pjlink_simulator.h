#pragma once
// A PJLink class 1 projector on a TCP port: with or without a password, keeping power and input
// state, answering ERR1..ERR4 and ERRA where a projector would, and able to misbehave (slow,
// silent, garbage, endless line, closing mid-line) so clients can be tried against it.
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <chrono>

namespace lumivo::sim {

class PjlinkSimulator : public QObject {
public:
    enum class Mode {
        Normal,
        Silent,       // accepts connections, never sends anything
        Garbage,      // sends invalid UTF-8 and no banner, then a CR
        EndlessLine,  // sends bytes without a CR until the client goes away
        CloseMidLine, // sends half a banner and closes
        NoToken       // asks for authentication without giving the random token
    };

    struct Settings {
        QString password; // empty: no authentication
        QString name = QStringLiteral("Hall A Projector");
        QString manufacturer = QStringLiteral("Lumivo Labs");
        QString model = QStringLiteral("SIM-1");
        QStringList inputs{QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("31"), QStringLiteral("32")};
        Mode mode = Mode::Normal;
        std::chrono::milliseconds lineDelay{0}; // before every line it sends ("slow")
        bool failing = false;                   // a lamp or fan fault: every command answers ERR4
        QString token;                          // fixed authentication token (random when empty)
    };

    explicit PjlinkSimulator(Settings settings, QObject* parent = nullptr);

    // Listens on `address`:`port` (0 = any free port); false with the reason in errorString().
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return m_server.serverPort(); }
    QString errorString() const { return m_server.errorString(); }
    void close() { m_server.close(); }

    Settings& settings() { return m_settings; }
    QString power() const { return m_power; }
    QString input() const { return m_input; }
    void setPower(const QString& power) { m_power = power; }
    // Every command line received after authentication, e.g. "POWR 1".
    const QStringList& commands() const { return m_commands; }
    int connections() const { return m_connections; }
    int authFailures() const { return m_authFailures; }

private:
    void accept();
    void sendLine(QTcpSocket* socket, const QByteArray& line);
    void handleLine(QTcpSocket* socket, const QString& token, const QByteArray& line);
    QString answer(const QString& command, const QString& parameter);

    Settings m_settings;
    QTcpServer m_server;
    QString m_power = QStringLiteral("0");
    QString m_input = QStringLiteral("31");
    QStringList m_commands;
    int m_connections = 0;
    int m_authFailures = 0;
};

} // namespace lumivo::sim
