#pragma once
// A PJLink class 1 client for one projector. Every call opens its own TCP connection and closes it
// before returning, so calls never share state and nothing stays open between them.
#include "network/pjlink_response.h"

#include <QString>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivo {

class PjlinkClient {
public:
    static constexpr int kDefaultPort = 4352;
    // A line longer than this is cut here: a projector's lines are a few dozen bytes, and a peer
    // that never sends CR must not grow the agent's memory.
    static constexpr int kMaxLineBytes = 4096;

    // An empty password counts as none. `timeout` limits the connecting and each wait for a line.
    PjlinkClient(QString host, qint64 port = kDefaultPort, std::optional<QString> password = std::nullopt,
                 std::chrono::milliseconds timeout = std::chrono::seconds(2));

    const QString& host() const { return m_host; }
    qint64 port() const { return m_port; }

    // Sends "%1<command> <parameter>" (authenticated when the projector asks) and parses the
    // answer line. Fails with PjlinkException: "Invalid PJLink banner: ...", "Projector requires
    // password", "Timeout connecting to host:port", "Socket error: ...".
    QCoro::Task<PjlinkResponse> send(QString command, QString parameter);
    // Reads the banner only; never fails.
    QCoro::Task<PjlinkProbe> probe();

    QCoro::Task<PjlinkResponse> powerOn() { return send(QStringLiteral("POWR"), QStringLiteral("1")); }
    QCoro::Task<PjlinkResponse> powerOff() { return send(QStringLiteral("POWR"), QStringLiteral("0")); }
    QCoro::Task<PjlinkResponse> setInput(QString input) { return send(QStringLiteral("INPT"), std::move(input)); }

    // 32 lower-case hex digits of MD5 over the UTF-8 of `token` followed by `password`.
    static QString authDigest(const QString& token, const QString& password);

private:
    QString m_host;
    qint64 m_port; // as given: an invalid one is reported as it was written
    std::optional<QString> m_password;
    std::chrono::milliseconds m_timeout;
};

} // namespace lumivo
