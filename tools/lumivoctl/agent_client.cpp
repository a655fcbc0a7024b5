/*
 * Carries out lumivoctl's requests to the agent and turns each outcome into a value or a CliError.
 * parseAgentAddress turns the --agent text into a host and port. AgentClient::request builds the
 * URL and headers from them. exchange runs one request as a coroutine and throws kUnreachable when
 * no HTTP status comes back. getJson and postJson chain exchange, check and answerObject, so a
 * caller sees either a JSON object from a 200 answer or a CliError. postForResult and command add
 * one more step: they pull out the "result" member.
 */
#include "agent_client.h"

#include "exit_codes.h"
#include "result_text.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <memory>

#include <qcoronetworkreply.h>

namespace lumivoctl {
namespace {

// A connection that is not made in this time is given up (the API client has no connect time-out
// of its own).
constexpr std::chrono::seconds kConnectTimeout{5};

// Gives shorter wording for three common socket failures and falls back to Qt's own error string
// for the rest.
QString reasonOf(QNetworkReply::NetworkError error, const QString& text)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return QStringLiteral("connection refused");
    case QNetworkReply::HostNotFoundError:
        return QStringLiteral("host not found");
    case QNetworkReply::RemoteHostClosedError:
        return QStringLiteral("the connection was closed before an answer");
    default:
        return text;
    }
}

// What a 403 of the control gate means for the person at the laptop.
QString refusalText(const QString& code)
{
    // `code` is the failure text of the 403 body and is empty when that body is not an object,
    // which gives just "refused at the site: ".
    if (code == u"consent_denied")
        return QStringLiteral("refused at the site (consent_denied): the consent prompt was declined or not answered");
    if (code == u"control_ended")
        return QStringLiteral("refused at the site (control_ended): remote control was ended on the machine");
    return QStringLiteral("refused at the site: ") + code;
}

} // namespace

QString AgentAddress::text() const
{
    // Puts brackets back around IPv6 hosts so the text reads the way parseAgentAddress accepts it,
    // e.g. host "fe80::1", port 8765 gives "[fe80::1]:8765".
    return (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
}

AgentAddress parseAgentAddress(const QString& text)
{
    AgentAddress address;
    // Example traced: "[::1]:9000" finds close = 4, leaves rest ":9000", port "9000" and host
    // "::1". "pc:80" splits at its one colon. "pc" leaves port null, so the default 8765 stays.
    QString host = text.trimmed();
    QString port;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            usageError(QStringLiteral("--agent: missing ']' in '%1'").arg(text));
        const QString rest = host.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(u':'))
            usageError(QStringLiteral("--agent: expected HOST[:PORT], got '%1'").arg(text));
        port = rest.mid(1);
        host = host.mid(1, close - 1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            usageError(QStringLiteral("--agent: '%1' is not an IPv6 address").arg(host));
    } else if (host.count(u':') == 1) {
        port = host.section(u':', 1);
        host = host.section(u':', 0, 0);
    } else if (host.count(u':') > 1) {
        usageError(QStringLiteral("--agent: write an IPv6 address in brackets, e.g. [%1]:8765").arg(host));
    }
    // Whitespace, '/', '?', '#' and '@' would change the meaning of the URL the host is placed in.
    if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s/?#@]"))))
        usageError(QStringLiteral("--agent: expected HOST[:PORT], got '%1'").arg(text));
    address.host = host;
    if (!port.isNull()) {
        bool ok = false;
        const uint value = port.toUInt(&ok);
        // "70000" parses as a number but lies outside 1..65535, so it is refused like "abc" or
        // "0".
        if (!ok || value == 0 || value > 65535)
            usageError(QStringLiteral("--agent: '%1' is not a port number").arg(port));
        address.port = static_cast<quint16>(value);
    }
    return address;
}

QByteArray HttpAnswer::header(const QByteArray& name) const
{
    // Matches names case-insensitively and returns the first match, or an empty array when none
    // matches.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QCoro::Task<HttpAnswer> exchange(QNetworkAccessManager& network, QNetworkRequest request, QByteArray method,
                                 QByteArray body, std::chrono::milliseconds timeout, QString peer)
{
    // Qt aborts the reply when no data moves for `timeout`; that abort shows up as
    // OperationCanceledError below.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    std::unique_ptr<QNetworkReply> reply(network.sendCustomRequest(request, method, body));
    bool connectTimedOut = false;
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(kConnectTimeout);
    // The timer runs only from the start of socket connection until the request is sent, so it
    // bounds connection setup alone and the transfer timeout covers the rest.
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &connectTimer, qOverload<>(&QTimer::start));
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    // The lambda holds a reference to a local flag; that is sound here because the reply, and with
    // it the connection, lives in this same frame.
    QObject::connect(&connectTimer, &QTimer::timeout, reply.get(), [&connectTimedOut, r = reply.get()] {
        connectTimedOut = true;
        r->abort();
    });
    co_await qCoro(reply.get()).waitForFinished();

    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A status of 0 means no HTTP answer arrived. The flag tells a connection time-out apart from
    // a transfer time-out, e.g. a timeout of 30000 ms reads "no answer within 30 s".
    if (answer.status == 0) {
        QString reason;
        if (connectTimedOut)
            reason = QStringLiteral("no connection within %1 s").arg(kConnectTimeout.count());
        else if (reply->error() == QNetworkReply::OperationCanceledError)
            reason = QStringLiteral("no answer within %1 s").arg(timeout.count() / 1000.0);
        else
            reason = reasonOf(reply->error(), reply->errorString());
        throw CliError(kUnreachable, QStringLiteral("cannot reach %1: %2").arg(peer, reason));
    }
    // Any status, 500 included, is returned with its body for the caller or check to judge.
    answer.body = reply->readAll();
    answer.headers = reply->rawHeaderPairs();
    co_return answer;
}

Json answerObject(const HttpAnswer& answer, const QString& peer)
{
    // Anything but an object, such as an array or a bare string, is reported as kBadAnswer along
    // with the status.
    Json parsed = readJson(answer.body);
    if (!parsed.is_object())
        throw CliError(
            kBadAnswer,
            QStringLiteral("%1 answered HTTP %2 with a body that is not a JSON object").arg(peer).arg(answer.status));
    return parsed;
}

AgentClient::AgentClient(AgentAddress address, std::optional<QString> token, std::chrono::milliseconds timeout)
    : m_address(std::move(address)), m_token(std::move(token)), m_timeout(timeout)
{}

QString AgentClient::peer() const
{
    return QStringLiteral("the agent at ") + m_address.text();
}

QNetworkRequest AgentClient::request(const QString& path, const QList<QPair<QString, QString>>& query) const
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(m_address.host);
    url.setPort(m_address.port);
    url.setPath(path);
    if (!query.isEmpty()) {
        QUrlQuery items;
        items.setQueryItems(query);
        url.setQuery(items);
    }
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // A 3xx comes back as its own status instead of being followed, so check reports it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Without a token no header is sent, and a 401 then tells the user how to give one.
    if (m_token)
        request.setRawHeader("X-Token", m_token->toUtf8());
    return request;
}

void AgentClient::check(const HttpAnswer& answer) const
{
    if (answer.status == 200)
        return;
    // The body is read only for its error text; a non-object body leaves that text empty.
    const Json body = readJson(answer.body);
    const QString error = body.is_object() ? failureText(body) : QString();
    switch (answer.status) {
    case 401:
        throw CliError(kUnauthorized, m_token ? QStringLiteral("the agent refused the token (401 unauthorized)")
                                              : QStringLiteral("the agent wants a token (401 unauthorized): give "
                                                               "--token-file FILE or set LUMIVO_TOKEN"));
    case 403:
        throw CliError(kRefused, refusalText(error));
    default:
        // A status with an error text counts as an agent error; one without any counts as an
        // answer that cannot be read.
        if (!error.isEmpty())
            throw CliError(kAgentError, QStringLiteral("agent error (HTTP %1): %2").arg(answer.status).arg(error));
        throw CliError(kBadAnswer, QStringLiteral("%1 answered HTTP %2").arg(peer()).arg(answer.status));
    }
}

QCoro::Task<Json> AgentClient::getJson(const QString& path)
{
    const HttpAnswer answer = co_await exchange(m_network, request(path), "GET", {}, m_timeout, peer());
    check(answer);
    co_return answerObject(answer, peer());
}

QCoro::Task<Json> AgentClient::postJson(const QString& path, const Json& body)
{
    const HttpAnswer answer = co_await postRaw(path, body);
    check(answer);
    co_return answerObject(answer, peer());
}

QCoro::Task<Json> AgentClient::postForResult(const QString& path, const Json& body)
{
    Json answer = co_await postJson(path, body);
    // A 200 object lacking "result" is still an answer the client cannot use.
    if (!answer.contains("result"))
        throw CliError(kBadAnswer, peer() + QStringLiteral(" answered without a \"result\""));
    // Moved out: a chunk's result holds megabytes of Base64.
    Json result = std::move(answer["result"]);
    co_return result;
}

QCoro::Task<Json> AgentClient::command(const QString& type, const Json& payload)
{
    const Json body = {{"type", type.toStdString()}, {"payload", payload}};
    co_return co_await postForResult(QStringLiteral("/command"), body);
}

QCoro::Task<HttpAnswer> AgentClient::getRaw(const QString& path, const QList<QPair<QString, QString>>& query)
{
    // Skips answerObject, since this body is not JSON; only the status is checked.
    const HttpAnswer answer = co_await exchange(m_network, request(path, query), "GET", {}, m_timeout, peer());
    check(answer);
    co_return answer;
}

QCoro::Task<HttpAnswer> AgentClient::postRaw(const QString& path, const Json& body)
{
    // Compact output. The strict handler makes dump throw on a string that is not valid UTF-8
    // instead of replacing its bytes. No check is made here, so callers read statuses such as 400
    // and 409 themselves.
    const QByteArray text = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::strict));
    co_return co_await exchange(m_network, request(path), "POST", text, m_timeout, peer());
}

} // namespace lumivoctl
