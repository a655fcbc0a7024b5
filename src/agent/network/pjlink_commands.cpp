#include "network/pjlink_commands.h"

#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "network/command_payload.h"
#include "network/network_identity.h"
#include "network/pjlink_client.h"

#include <QStringList>
#include <algorithm>
#include <utility>
#include <vector>

namespace lumivo {

namespace {

using namespace std::chrono_literals;

constexpr auto kCommandTimeout = 2s;
// Projectors ignore an input change while they are still switching power on.
constexpr auto kInputAfterPower = 800ms;

constexpr qint64 kDefaultScanTimeoutMs = 700;
constexpr qint64 kMinScanTimeoutMs = 50;
constexpr qint64 kMaxScanTimeoutMs = 10000;
constexpr qint64 kDefaultConcurrency = 48;
constexpr qint64 kMaxConcurrency = 254; // every candidate of a /24 at once

// After the power answer, in this order: the command and the result member of its answer.
constexpr std::pair<const char*, const char*> kStateQueries[] = {
    {"LAMP", "lamp"}, {"NAME", "name"}, {"INPT", "input"}, {"ERST", "error"}};

// A value the payload asked for, clamped into [low, high]; a changed value is noted.
qint64 clampNoted(const char* key, qint64 value, qint64 low, qint64 high, Json& notes)
{
    const qint64 used = std::clamp(value, low, high);
    if (used != value)
        notes.push_back(
            QStringLiteral("%1 %2 clamped to %3").arg(QLatin1String(key)).arg(value).arg(used).toStdString());
    return used;
}

// A text answer, trimmed; null when the query failed or answered nothing.
QCoro::Task<Json> queryText(PjlinkClient& client, const char* command, bool keepEmpty = false)
{
    try {
        const PjlinkResponse answer = co_await client.send(QString::fromLatin1(command), QStringLiteral("?"));
        const QString value = answer.value.trimmed();
        if (answer.ok && (keepEmpty || !value.isEmpty()))
            co_return toJson(value);
    } catch (const std::exception&) {
        // One failed query leaves its member null; the others still count.
    }
    co_return Json();
}

QCoro::Task<Json> scanAddress(QString ip, int port, std::chrono::milliseconds probeTimeout)
{
    PjlinkClient prober(ip, port, std::nullopt, probeTimeout);
    const PjlinkProbe found = co_await prober.probe();
    if (found == PjlinkProbe::notPjlink)
        co_return Json();
    Json record = Json::object();
    record["ip"] = ip.toStdString();
    record["needsAuth"] = found == PjlinkProbe::auth;
    if (found == PjlinkProbe::auth)
        co_return record;
    PjlinkClient client(ip, port, std::nullopt, AgentClock::instance().scaled(kCommandTimeout));
    record["name"] = co_await queryText(client, "NAME");
    record["manufacturer"] = co_await queryText(client, "INF1");
    record["model"] = co_await queryText(client, "INF2");
    record["power"] = co_await queryText(client, "POWR", true);
    co_return record;
}

int lastNumber(const Json& record)
{
    return QString::fromStdString(record["ip"].get<std::string>()).section(QLatin1Char('.'), -1).toInt();
}

} // namespace

QString scanPrefix(const QString& cidr)
{
    const QStringList parts = cidr.section(QLatin1Char('/'), 0, 0).split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    for (const QString& part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0 || n > 255)
            return {};
    }
    QStringList prefix;
    for (int i = 0; i < 3; ++i)
        prefix << QString::number(parts[i].toInt());
    return prefix.join(QLatin1Char('.'));
}

QCoro::Task<Json> pjlinkCommand(AgentContext& agent, Json payload)
{
    const QString host = memberText(payload, "host").trimmed();
    if (host.isEmpty())
        throw ArgumentError(tr("pjlink: host 누락"));
    const qint64 port = memberInt(payload, "port", PjlinkClient::kDefaultPort);
    const QString password = memberText(payload, "password").trimmed();
    const QString power = memberText(payload, "power").trimmed().toLower();
    const QString input = memberText(payload, "input").trimmed();
    const auto query = payload.find("query");
    const bool queryOff = query != payload.end() && (*query == false || jsonText(*query).trimmed() == u"false");
    const QString targetDeviceId = memberText(payload, "targetDeviceId");

    // Out of range fails as a socket error naming the port as given.
    PjlinkClient client(host, port, password, AgentClock::instance().scaled(kCommandTimeout));
    Json answers = Json::object();
    if (power.isEmpty() && input.isEmpty()) {
        if (!queryOff) {
            answers["power"] = (co_await client.send(QStringLiteral("POWR"), QStringLiteral("?"))).value.toStdString();
            for (const auto& [command, key] : kStateQueries) {
                try {
                    const PjlinkResponse answer =
                        co_await client.send(QString::fromLatin1(command), QStringLiteral("?"));
                    if (answer.ok)
                        answers[key] = answer.value.toStdString();
                } catch (const std::exception&) {
                    // The power answer is the one that matters; the rest is shown when available.
                }
            }
        }
    } else {
        if (power == u"on")
            answers["power"] = (co_await client.powerOn()).value.toStdString();
        else if (power == u"off")
            answers["power"] = (co_await client.powerOff()).value.toStdString();
        if (power != u"off" && !input.isEmpty()) {
            co_await sleepFor(kInputAfterPower);
            answers["input"] = (co_await client.setInput(input)).value.toStdString();
        }
    }

    QString line = QStringLiteral("PJLink → %1:%2 power=%3 input=%4")
                       .arg(host)
                       .arg(port)
                       .arg(power, input.isEmpty() ? QStringLiteral("-") : input);
    if (!targetDeviceId.isEmpty())
        line += QStringLiteral(" [%1]").arg(targetDeviceId);
    agent.addHistory(line);

    Json result = Json::object();
    result["ok"] = true;
    result["host"] = host.toStdString();
    result["targetDeviceId"] = targetDeviceId.toStdString();
    for (const auto& [key, value] : answers.items())
        result[key] = value;
    co_return result;
}

QCoro::Task<Json> pjlinkScan(AgentContext& agent, Json payload, PjlinkScanOptions options)
{
    QString cidr = memberText(payload, "cidr").trimmed();
    if (cidr.isEmpty())
        cidr = localIp().value_or(QString());
    const QString prefix = scanPrefix(cidr);
    if (prefix.isEmpty()) {
        Json failure = Json::object();
        failure["ok"] = false;
        failure["error"] = tr("스캔할 서브넷을 찾지 못함").toStdString();
        failure["projectors"] = Json::array();
        co_return failure;
    }

    Json notes = Json::array();
    const auto timeout =
        std::chrono::milliseconds(clampNoted("timeoutMs", memberInt(payload, "timeoutMs", kDefaultScanTimeoutMs),
                                             kMinScanTimeoutMs, kMaxScanTimeoutMs, notes));
    const int concurrency = static_cast<int>(
        clampNoted("concurrency", memberInt(payload, "concurrency", kDefaultConcurrency), 1, kMaxConcurrency, notes));

    std::vector<Json> records;
    for (int first = 1; first <= 254; first += concurrency) {
        std::vector<QCoro::Task<Json>> batch;
        for (int n = first; n < first + concurrency && n <= 254; ++n)
            batch.push_back(scanAddress(prefix + QLatin1Char('.') + QString::number(n), options.port, timeout));
        // Tasks start eagerly: the whole batch is in flight before the first await.
        for (auto& probe : batch) {
            Json record = co_await std::move(probe);
            if (!record.is_null())
                records.push_back(std::move(record));
        }
    }
    std::sort(records.begin(), records.end(),
              [](const Json& a, const Json& b) { return lastNumber(a) < lastNumber(b); });

    agent.addHistory(tr("PJLink 스캔: {0}대 발견 ({1}.0/24)", static_cast<int>(records.size()), prefix));
    Json result = Json::object();
    result["ok"] = true;
    result["subnet"] = (prefix + QStringLiteral(".0/24")).toStdString();
    result["projectors"] = Json::array();
    for (Json& record : records)
        result["projectors"].push_back(std::move(record));
    if (!notes.empty())
        result["notes"] = notes;
    co_return result;
}

} // namespace lumivo
