#pragma once
// Every call to the management server: one JSON POST function with one error type, the choice of
// the server (external or internal), and the bookkeeping of whether the server is reachable.
#include "base/agent_context.h"
#include "base/errors.h"
#include "base/json.h"

#include <QSet>
#include <QString>
#include <memory>
#include <optional>

#include <qcorotask.h>

class QNetworkAccessManager;
class QNetworkReply;

namespace lumivo {

// A failed server call: the HTTP status of a non-success answer, or 0 when no connection could
// be opened. Its text form is the message.
class AgentApiException : public AgentError {
public:
    AgentApiException(int statusCode, const QString& message) : AgentError(message), m_statusCode(statusCode) {}
    int statusCode() const { return m_statusCode; }
    const QString& message() const { return text(); }

private:
    int m_statusCode;
};

// A failure below HTTP: the socket, the TLS handshake, a time-out or a broken HTTP exchange.
class TransportError : public AgentError {
public:
    enum class Kind { Socket, Tls, Timeout, Protocol };
    TransportError(Kind kind, const QString& message) : AgentError(message), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

// An answer that is not valid JSON.
class FormatError : public AgentError {
public:
    explicit FormatError(const QString& message) : AgentError(QStringLiteral("FormatException: ") + message) {}
};

bool isConnectivityError(const std::exception& error);
// The text test alone, also for texts kept from earlier failures.
bool isConnectivityText(const QString& text);
// The short text of a failure for the console.
QString friendlyError(const std::exception& error);
QString friendlyError(const QString& text);

class ApiClient {
public:
    // Answers larger than this are refused rather than buffered.
    static constexpr qint64 kMaxAnswerBytes = 16 * 1024 * 1024;

    explicit ApiClient(AgentContext& agent);
    ~ApiClient();

    // The one HTTP client of every server call and download: one network thread, and connections
    // kept alive between calls. Each request still gets the 5 s connection time-out and the
    // certificate policy of its configuration (applyTlsPolicy).
    std::shared_ptr<QNetworkAccessManager> httpClient();
    // The TLS rule for a reply of a client made above (also used by the relay's socket).
    void applyTlsPolicy(const AgentConfig& config, QNetworkReply* reply);
    // Accepting an unverified certificate: warns once per host.
    void noteInsecureHost(const QString& host);

    QCoro::Task<Json> post(const QString& path, const Json& body);
    QCoro::Task<Json> postWithConfig(const AgentConfig& config, const QString& path, const Json& body);

    QString effectiveApiUrl() const { return effectiveApiUrl(m_agent.config()); }
    QString effectiveRemoteMode() const { return effectiveRemoteMode(m_agent.config()); }
    QString effectiveApiUrl(const AgentConfig* config) const;
    QString effectiveRemoteMode(const AgentConfig* config) const;

    // `attemptStartedMs` (monotonic agent clock): when the failed attempt began. A failure of an
    // attempt older than the last success says nothing new: a poll that set out while the server
    // was down must not note a second outage after the relay has already seen it back.
    void noteOffline(std::optional<qint64> attemptStartedMs = std::nullopt);
    void noteOnline();

    bool serverOffline() const { return m_serverOffline; }
    bool internetOnline() const { return m_internetOnline; }
    void setInternetOnline(bool online) { m_internetOnline = online; }

private:
    AgentContext& m_agent;
    bool m_serverOffline = false;
    qint64 m_lastOnlineMs = -1;
    bool m_internetOnline = true;
    QSet<QString> m_tlsWarnedHosts;
    std::shared_ptr<QNetworkAccessManager> m_client;
};

} // namespace lumivo
