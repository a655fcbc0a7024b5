#pragma once
// The agent's LAN HTTP API as seen from a technician's laptop: JSON requests with the token in
// the X-Token header (never in a URL), and every way a request can fail turned into one CliError
// with its exit status.
#include "json.h"

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QString>
#include <QUrl>
#include <chrono>
#include <optional>

#include <qcorotask.h>

namespace lumivoctl {

// The port the agent listens on unless its configuration says otherwise.
inline constexpr quint16 kDefaultAgentPort = 8765;

struct AgentAddress {
    QString host;
    quint16 port = kDefaultAgentPort;
    QString text() const;
};

// HOST, HOST:PORT, [IPv6] or [IPv6]:PORT; a usage error otherwise.
AgentAddress parseAgentAddress(const QString& text);

struct HttpAnswer {
    int status = 0;
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray header(const QByteArray& name) const;
};

// One HTTP exchange. A failure to connect or to get an answer in time throws kUnreachable, naming
// `peer` ("the agent at ...", "the server at ..."); any HTTP status is returned.
QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager& network, QNetworkRequest request, QByteArray method,
                                 QByteArray body, std::chrono::milliseconds timeout, QString peer);

// The body of an answer as a JSON object, or kBadAnswer.
Json answerObject(const HttpAnswer& answer, const QString& peer);

class AgentClient {
public:
    AgentClient(AgentAddress address, std::optional<QString> token, std::chrono::milliseconds timeout);

    const AgentAddress& address() const { return m_address; }
    const std::optional<QString>& token() const { return m_token; }

    // GET of a JSON route; the body of a 200 answer.
    QCoro::Task<Json> getJson(const QString& path);
    // POST of a JSON body; the body of a 200 answer.
    QCoro::Task<Json> postJson(const QString& path, const Json& body);
    // POST of a route answering {"ok": true, "result": ...}: the result.
    QCoro::Task<Json> postForResult(const QString& path, const Json& body);
    // A dispatcher command through POST /command: its result.
    QCoro::Task<Json> command(const QString& type, const Json& payload);
    // A GET whose answer is not JSON (the raw screenshot): any 200 answer.
    QCoro::Task<HttpAnswer> getRaw(const QString& path, const QList<QPair<QString, QString>>& query);
    // A POST whose HTTP errors are the caller's to read (local pairing answers 400 and 409).
    QCoro::Task<HttpAnswer> postRaw(const QString& path, const Json& body);

    // Turns every status but 200 into its CliError.
    void check(const HttpAnswer& answer) const;

private:
    QNetworkRequest request(const QString& path, const QList<QPair<QString, QString>>& query = {}) const;
    QString peer() const;

    AgentAddress m_address;
    std::optional<QString> m_token;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager m_network;
};

} // namespace lumivoctl
