#include "server/api_client.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/outside_json.h"
#include "base/reply_deadlines.h"
#include "l10n/tr.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <qcoronetworkreply.h>

namespace lumivo {
namespace {

// Errors that mean the connection itself could not be opened.
bool isOpeningFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

bool isProtocolFailure(QNetworkReply::NetworkError error)
{
    return error == QNetworkReply::ProtocolFailure || error == QNetworkReply::ProtocolUnknownError ||
           error == QNetworkReply::ProtocolInvalidOperationError || error == QNetworkReply::UnknownServerError;
}

QString serverErrorMessage(const Json& parsed, const QByteArray& raw)
{
    // An empty error answer has nothing to quote: its message is empty, not "null".
    if (raw.isEmpty() || !parsed.is_object())
        return QString::fromUtf8(raw);
    for (const char* key : {"detail", "error", "message"}) {
        const auto it = parsed.find(key);
        if (it != parsed.end() && !it->is_null())
            return jsonText(*it);
    }
    return QStringLiteral("null");
}

QString redirectRefusal(int status, const QString& location)
{
    return QStringLiteral("server answered HTTP %1 (redirect to %2), not followed: check the server URL")
        .arg(status)
        .arg(location.isEmpty() ? QStringLiteral("nowhere") : location.left(200));
}

} // namespace

ApiClient::ApiClient(AgentContext& agent) : m_agent(agent) {}

ApiClient::~ApiClient() = default;

std::shared_ptr<QNetworkAccessManager> ApiClient::httpClient()
{
    // Shared: a manager per call costs a thread each, and a server that stops answering would
    // otherwise pile up threads and connections with every tick.
    if (!m_client) {
        m_client = std::make_shared<QNetworkAccessManager>();
        m_client->setAutoDeleteReplies(false);
    }
    return m_client;
}

void ApiClient::noteInsecureHost(const QString& host)
{
    if (m_tlsWarnedHosts.contains(host))
        return;
    m_tlsWarnedHosts.insert(host);
    m_agent.addHistory(tr("TLS 인증서를 검증 없이 신뢰함(사설 CA/프록시): {0}", host), level::warn);
}

void ApiClient::applyTlsPolicy(const AgentConfig& config, QNetworkReply* reply)
{
    if (!config.insecureTls)
        return; // verification stays on
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [this, reply](const QList<QSslError>& errors) {
        reply->ignoreSslErrors(errors);
        noteInsecureHost(reply->url().host());
    });
}

QString ApiClient::effectiveRemoteMode(const AgentConfig* config) const
{
    // Without a configured internal server there is only the external one, whatever the mode.
    if (!config || !config->internalApiUrlSet)
        return QStringLiteral("external");
    if (config->remoteModeSet)
        return config->remoteMode;
    return m_internetOnline ? QStringLiteral("external") : QStringLiteral("internal");
}

QString ApiClient::effectiveApiUrl(const AgentConfig* config) const
{
    if (!config)
        return defaultApiUrl();
    return effectiveRemoteMode(config) == u"internal" ? config->internalApiUrl : config->apiUrl;
}

QCoro::Task<Json> ApiClient::post(const QString& path, const Json& body)
{
    // A copy: the agent's record may be replaced while this call waits.
    const AgentConfig config = m_agent.ensureConfig();
    co_return co_await postWithConfig(config, path, body);
}

QCoro::Task<Json> ApiClient::postWithConfig(const AgentConfig& configRef, const QString& path, const Json& body)
{
    const AgentConfig config = configRef;
    const QString base = effectiveApiUrl(&config);
    // Held for the call: the reply must not outlive its manager.
    const std::shared_ptr<QNetworkAccessManager> client = httpClient();

    QNetworkRequest request(QUrl(base + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    // The body holds the token: it goes to the configured server and nowhere a redirect points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(client->post(request, QByteArray::fromStdString(body.dump())));
    applyTlsPolicy(config, reply.get());

    // The whole call has a deadline: a server that accepts and never answers must not hold a
    // connection, and the poll behind it, for ever.
    ReplyDeadlines deadlines(reply.get(), delays::serverCallDeadline);
    bool tooLarge = false;
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
                     [&tooLarge, r = reply.get()](qint64 received, qint64 total) {
                         if (received > kMaxAnswerBytes || total > kMaxAnswerBytes) {
                             tooLarge = true;
                             r->abort();
                         }
                     });

    co_await qCoro(reply.get()).waitForFinished();
    deadlines.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool connectTimedOut = deadlines.connectTimedOut();
    if (deadlines.totalPassed() && !connectTimedOut)
        throw TransportError(TransportError::Kind::Timeout,
                             QStringLiteral("Operation timed out: %1 gave no answer within %2 s")
                                 .arg(base)
                                 .arg(delays::wholeSeconds(delays::serverCallDeadline)));
    if (tooLarge)
        throw AgentError(QStringLiteral("server answer larger than %1 bytes").arg(kMaxAnswerBytes));
    if (connectTimedOut || (!status.isValid() && isOpeningFailure(reply->error()))) {
        const QString reason = connectTimedOut ? QStringLiteral("Connection timed out") : reply->errorString();
        if (!m_serverOffline)
            m_agent.addHistory(base + QStringLiteral(" — ") + reason, level::info);
        throw AgentApiException(0, tr("서버에 연결할 수 없습니다: {0}\n주소·포트가 맞는지, 서버 PC 방화벽이 이 포트를 허용하는지 확인하세요.", base));
    }
    if (!status.isValid()) {
        const QNetworkReply::NetworkError error = reply->error();
        if (error == QNetworkReply::SslHandshakeFailedError)
            throw TransportError(TransportError::Kind::Tls, reply->errorString());
        if (isProtocolFailure(error))
            throw TransportError(TransportError::Kind::Protocol, reply->errorString());
        throw TransportError(TransportError::Kind::Socket, reply->errorString());
    }

    const QByteArray raw = reply->readAll();
    const QString location = QString::fromUtf8(reply->rawHeader("Location"));
    reply.reset();
    const int code = status.toInt();
    // A redirect's body is often a page, not JSON: it is refused before anything is parsed.
    if (code >= 300 && code <= 399)
        throw AgentApiException(code, redirectRefusal(code, location));
    Json parsed = Json::object();
    if (!raw.isEmpty()) {
        try {
            parsed = parseOutsideJson(std::string_view(raw.constData(), raw.size()));
        } catch (const Json::parse_error& error) {
            throw FormatError(QString::fromUtf8(error.what()));
        }
    }
    if (code >= 200 && code <= 299)
        co_return parsed.is_object() ? parsed : Json::object();
    throw AgentApiException(code, serverErrorMessage(parsed, raw));
}

void ApiClient::noteOffline(std::optional<qint64> attemptStartedMs)
{
    if (m_serverOffline || (attemptStartedMs && *attemptStartedMs < m_lastOnlineMs))
        return;
    m_serverOffline = true;
    m_agent.addHistory(tr("서버에 연결할 수 없습니다 — 네트워크 확인 후 자동 재시도합니다.") + QStringLiteral(" (") +
                           effectiveApiUrl() + QLatin1Char(')'),
                       level::info);
}

void ApiClient::noteOnline()
{
    m_lastOnlineMs = AgentClock::instance().monotonicMs();
    bool changed = false;
    if (m_serverOffline) {
        m_serverOffline = false;
        m_agent.addHistory(tr("서버 연결 복구됨"), level::ok);
        changed = true;
    }
    if (m_agent.lastError() && isConnectivityText(*m_agent.lastError())) {
        m_agent.setLastError(std::nullopt);
        changed = true;
    }
    if (changed)
        m_agent.notify();
}

} // namespace lumivo
