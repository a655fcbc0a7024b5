#include "network/wol_relay.h"

#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "network/command_payload.h"
#include "network/wol_service.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <memory>

#include <qcoronetworkreply.h>

namespace lumivo {

namespace {

using namespace std::chrono_literals;

// Each ping allows 2 s to connect and 2 s for the answer's head; failed tries are spaced 2 s
// apart.
constexpr auto kPingConnectLimit = 2s;
constexpr auto kPingHeadLimit = 2s;
constexpr auto kPingRetry = 2s;
// The verification wait is clamped to 5..90 s and defaults to 45 s.
constexpr qint64 kDefaultVerifyTimeoutSec = 45;
constexpr qint64 kMinVerifyTimeoutSec = 5;
constexpr qint64 kMaxVerifyTimeoutSec = 90;
// A day: longer waits are not a schedule the server means, and would overflow the timer.
constexpr qint64 kMaxDelaySec = 24 * 3600;

// a.b.c.255 of a dotted address of four integer parts; "" for anything else (a host name adds
// no broadcast).
QString directedBroadcastOf(const QString& host)
{
    const QStringList parts = host.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    for (const QString& part : parts) {
        bool ok = false;
        part.toLongLong(&ok);
        if (!ok)
            return {};
    }
    return parts.mid(0, 3).join(QLatin1Char('.')) + QStringLiteral(".255");
}

// One GET /ping on a fresh client: 2 s to connect and send, 2 s more for the answer's head.
QCoro::Task<bool> pingOnce(const QString& host, int port)
{
    // A new client per attempt keeps one attempt's connection state out of the next.
    QNetworkAccessManager client;
    // The target is on this LAN: a proxy from the environment must not carry the check elsewhere.
    client.setProxy(QNetworkProxy::NoProxy);
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    url.setPort(port);
    url.setPath(QStringLiteral("/ping"));
    // The reply is owned here and deleted when the coroutine ends, before the client it belongs
    // to.
    std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(url)));

    QTimer limit;
    limit.setSingleShot(true);
    const auto& clock = AgentClock::instance();
    // The limit restarts at each phase: 2 s from the connection start, then 2 s from the request
    // being sent; it stops once the answer's head arrives.
    QObject::connect(reply.get(), &QNetworkReply::socketStartedConnecting, &limit,
                     [&] { limit.start(clock.scaled(kPingConnectLimit)); });
    QObject::connect(reply.get(), &QNetworkReply::requestSent, &limit,
                     [&] { limit.start(clock.scaled(kPingHeadLimit)); });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &limit, &QTimer::stop);
    // Aborting finishes the reply, which ends the wait below.
    QObject::connect(&limit, &QTimer::timeout, reply.get(), [r = reply.get()] { r->abort(); });
    // The whole exchange is bounded even when the connection never starts (a name that does
    // not resolve).
    limit.start(clock.scaled(kPingConnectLimit + kPingHeadLimit));

    co_await qCoro(reply.get()).waitForFinished();
    // The status attribute is invalid when no HTTP answer came (aborted, refused, unresolved), so
    // those count as not answered.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const bool ok = status.isValid() && status.toInt() == 200;
    if (!ok)
        reply->abort();
    co_return ok;
}

QString description(const QString& mac, const QStringList& broadcasts, qint64 port, const QString& targetDeviceId)
{
    QString text = QStringLiteral("%1 (%2:%3)").arg(mac, broadcasts.join(QStringLiteral(", "))).arg(port);
    if (!targetDeviceId.isEmpty())
        text += QStringLiteral(" [%1]").arg(targetDeviceId);
    return text;
}

QCoro::Task<> wakeAll(QString mac, QStringList broadcasts, qint64 port)
{
    // Broadcasts are sent one after another; an invalid MAC throws at the first, so none is sent.
    for (const QString& broadcast : broadcasts)
        co_await WolService::wake(mac, broadcast, port);
}

QCoro::Task<> delayedSend(AgentContext& agent, QString mac, QStringList broadcasts, qint64 port, qint64 delaySec,
                          QString described)
{
    // No caller awaits this task, so a send error is written to the history instead of being
    // thrown.
    co_await sleepFor(std::chrono::seconds(delaySec));
    try {
        co_await wakeAll(mac, broadcasts, port);
        agent.addHistory(tr("WOL 매직패킷 전송(예약) → {0}", described));
    } catch (const AgentError& error) {
        agent.addHistory(tr("WOL 전송 실패: {0}", error.text()), level::error);
    }
}

Json toJsonList(const QStringList& texts)
{
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(text.toStdString());
    return list;
}

} // namespace

QCoro::Task<Json> probeTargetAgent(QString host, int port, std::chrono::milliseconds timeout)
{
    Json result = Json::object();
    result["targetReachable"] = false;
    result["verifyHost"] = host.toStdString();
    result["verifyPort"] = port;
    // With no host there is nothing to poll: the answer is unreachable after 0 attempts.
    if (host.isEmpty()) {
        result["verifyAttempts"] = 0;
        result["verifyReason"] = "target IP missing";
        co_return result;
    }
    const auto& clock = AgentClock::instance();
    // The deadline is taken on the monotonic clock, and an attempt starts only before it, so the
    // last one can end up to about 4 s past it.
    const qint64 deadline = clock.monotonicMs() + clock.scaled(timeout).count();
    int attempts = 0;
    while (clock.monotonicMs() < deadline) {
        ++attempts;
        const bool answered = co_await pingOnce(host, port);
        if (answered) {
            result["targetReachable"] = true;
            result["verifyAttempts"] = attempts;
            co_return result;
        }
        co_await sleepFor(kPingRetry);
    }
    result["verifyAttempts"] = attempts;
    result["verifyReason"] = "agent ping timeout";
    co_return result;
}

QCoro::Task<Json> wolRelay(AgentContext& agent, BackgroundTasks& background, Json payload)
{
    const QString mac = memberText(payload, "mac").trimmed();
    if (mac.isEmpty())
        throw ArgumentError(tr("wol_relay: mac 누락"));
    QString broadcast = memberText(payload, "broadcast").trimmed();
    if (broadcast.isEmpty())
        broadcast = QStringLiteral("255.255.255.255");
    const qint64 port = memberInt(payload, "port", 9);
    // The delay is capped at one day; zero or a negative value sends at once.
    const qint64 delaySec = std::min(memberInt(payload, "delaySec", 0), kMaxDelaySec);
    const QString targetDeviceId = memberText(payload, "targetDeviceId");
    const QString verifyHost = memberText(payload, "verifyHost").trimmed();
    const qint64 verifyPort = memberInt(payload, "verifyPort", 8765);
    // 200 becomes 90 and 1 becomes 5.
    const qint64 verifyTimeoutSec = std::clamp(memberInt(payload, "verifyTimeoutSec", kDefaultVerifyTimeoutSec),
                                               kMinVerifyTimeoutSec, kMaxVerifyTimeoutSec);

    QStringList broadcasts{broadcast};
    const QString verifyBroadcast = directedBroadcastOf(verifyHost);
    // The contains check keeps a verify broadcast equal to the requested one from being sent
    // twice.
    if (!verifyBroadcast.isEmpty() && !broadcasts.contains(verifyBroadcast))
        broadcasts << verifyBroadcast;
    const QString described = description(mac, broadcasts, port, targetDeviceId);

    Json result = Json::object();
    result["ok"] = true;
    // A scheduled send returns before anything is sent, so its answer carries no verification
    // fields.
    if (delaySec > 0) {
        agent.addHistory(tr("WOL {0}초 후 전송 예약 → {1}", delaySec, described));
        background.spawn(delayedSend(agent, mac, broadcasts, port, delaySec, described));
        result["scheduled"] = true;
        result["delaySec"] = delaySec;
        result["sent"] = mac.toStdString();
        result["broadcasts"] = toJsonList(broadcasts);
        result["targetDeviceId"] = targetDeviceId.toStdString();
        co_return result;
    }

    co_await wakeAll(mac, broadcasts, port);
    agent.addHistory(tr("WOL 매직패킷 전송 → {0}", described));
    const Json check =
        co_await probeTargetAgent(verifyHost, static_cast<int>(verifyPort), std::chrono::seconds(verifyTimeoutSec));
    const QString target = verifyHost + QStringLiteral(":") + QString::number(verifyPort);
    // probeTargetAgent sets targetReachable on every path, so the lookup always finds a boolean.
    if (check["targetReachable"].get<bool>())
        agent.addHistory(QStringLiteral("WOL 대상 Agent 응답 확인 → ") + target, level::ok);
    else
        agent.addHistory(QStringLiteral("WOL 대상 Agent 응답 미확인 → ") + target, level::error);

    result["sent"] = mac.toStdString();
    result["broadcasts"] = toJsonList(broadcasts);
    result["targetDeviceId"] = targetDeviceId.toStdString();
    // Copies targetReachable, verifyHost, verifyPort, verifyAttempts and any verifyReason into the
    // answer.
    for (const auto& [key, value] : check.items())
        result[key] = value;
    co_return result;
}

void wolSetup()
{
    // Always throws on this build.
    throw TextError(QStringLiteral("WOL 자동 설정은 Windows 에서만 지원합니다."));
}

} // namespace lumivo
