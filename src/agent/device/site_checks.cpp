/*
 * Runs the per-pass site checks and turns what they find into alerts. Low disk and kiosk log
 * errors go through raiseAlert, which spawns reportAlert so a check never waits on the network.
 * reportAlert posts with the paired device's id and token. The disk check keeps one flag so a
 * low-space period alerts once. The log check keeps a read position per file, so each byte is
 * examined at most once. refreshInternet records the online state and, on a change, may close the
 * relay.
 */
#include "device/site_checks.h"

#include "base/errors.h"
#include "base/file_tail.h"
#include "device/kiosk_log.h"
#include "device/reachability.h"
#include "l10n/tr.h"
#include "platform/platform.h"

#include <cmath>

namespace lumivo {

QCoro::Task<> SiteChecks::reportAlert(QString type, QString title, QString body, Json context)
{
    const AgentConfig* config = m_agent.config();
    if (!config || !config->paired())
        co_return;
    Json message = Json::object();
    message["deviceId"] = toJson(config->deviceId);
    message["token"] = toJson(config->token);
    message["type"] = toJson(type);
    message["title"] = toJson(title);
    message["body"] = toJson(body);
    message["context"] = std::move(context);
    try {
        co_await m_hooks.post(QStringLiteral("/agent/alert"), message);
        // The alert is noted in history only after the post has returned without throwing.
        m_agent.addHistory(tr("알림 보고: {0}", title), level::warn);
    } catch (const std::exception& error) {
        // Not retried or queued: the next occurrence is reported on its own.
        if (!m_hooks.isConnectivityError(error))
            m_agent.addHistory(tr("알림 보고 실패: {0}", errorText(error)), level::error);
    }
}

void SiteChecks::raiseAlert(const QString& type, const QString& title, const QString& body, const Json& context)
{
    m_hooks.spawn(reportAlert(type, title, body, context));
}

QCoro::Task<> SiteChecks::checkDisk()
{
    std::optional<double> free;
    try {
        free = co_await platform().systemVolumeFreePercent();
    } catch (...) {
    }
    if (!free)
        co_return;
    // A NaN or infinite reading counts as not low, which also clears the alerted flag.
    const bool low = std::isfinite(*free) && *free < kLowDiskFreePercent;
    if (!low) {
        m_lowDiskAlerted = false;
        co_return;
    }
    if (m_lowDiskAlerted)
        co_return;
    m_lowDiskAlerted = true;
    // A whole number is sent as an integer, so 7.0 becomes 7 while 7.4 stays 7.4. The body text
    // rounds to no decimals either way.
    const Json freeValue = *free == std::floor(*free) ? Json(static_cast<qint64>(*free)) : Json(*free);
    raiseAlert(QStringLiteral("resource"), tr("디스크 공간 부족"),
               tr("남은 디스크 공간이 약 {0}% 입니다.", QString::number(*free, 'f', 0)), {{"freePercent", freeValue}});
}

QCoro::Task<> SiteChecks::checkKioskLog(Json entry)
{
    const QString logPath = memberText(entry, "logPath").trimmed();
    if (logPath.isEmpty())
        co_return;
    const std::optional<QString> file = resolveLogFile(logPath);
    if (!file)
        co_return;
    const std::optional<qint64> size = regularFileSize(*file);
    if (!size)
        co_return;
    const auto known = m_logPositions.find(*file);
    // A log seen for the first time is read from its end: old lines never alert.
    qint64 position = known == m_logPositions.end() ? *size : known->second;
    if (*size < position)
        position = 0; // truncated or replaced: read the new file from its start
    // Nothing new to read. The size is still stored so that a log seen for the first time is
    // remembered at its end.
    if (position >= *size) {
        m_logPositions[*file] = *size;
        co_return;
    }
    const std::optional<FileSlice> slice = readFileTail(*file, position, kMaxLogBytesPerCheck);
    if (!slice)
        co_return;
    // The position advances before matching, so a window without errors is not read again.
    m_logPositions[*file] = slice->size;
    QByteArray bytes = slice->bytes;
    // The window starts inside a line when bytes were skipped: that fragment is not a line.
    if (slice->skippedBytes > 0)
        bytes.remove(0, bytes.indexOf('\n') + 1);
    const LogMatches matches = matchLines(bytes, errorPattern(memberText(entry, "errorPattern")));
    if (matches.count == 0)
        co_return;
    const QString name = memberText(entry, "name");
    Json context = {
        {"name", toJson(name)}, {"count", matches.count}, {"logPath", toJson(memberText(entry, "logPath"))}};
    if (slice->skippedBytes > 0)
        context["skippedBytes"] = slice->skippedBytes;
    raiseAlert(QStringLiteral("kiosk_log"), tr("키오스크 오류 감지: {0}", name.isEmpty() ? *file : name),
               matches.lastLine.left(kLogLineLimit), context);
}

QCoro::Task<> SiteChecks::refreshInternet()
{
    const AgentConfig* config = m_agent.config();
    const QList<HostPort> targets = parseReachabilityTargets(config ? config->reachabilityTargets : QString());
    const bool online = co_await anyTargetConnects(targets);
    // Only a change of state goes further; an unchanged result neither notifies nor writes
    // history.
    if (online == m_hooks.internetOnline())
        co_return;
    m_hooks.setInternetOnline(online);
    m_agent.notify();
    // A mode set in the configuration does not follow the internet, and without a configured
    // internal server there is nothing to switch to.
    config = m_agent.config();
    if (config && (config->remoteModeSet || !config->internalApiUrlSet))
        co_return;
    m_agent.addHistory(online ? tr("인터넷 연결 — 외부 모드(기본)") : tr("인터넷 끊김 — 내부(폐쇄망) 모드(기본)"),
                       online ? level::ok : level::info);
    // Closing the relay is best effort; a failure is ignored and the new online state stays
    // recorded.
    try {
        co_await m_hooks.closeRelay();
    } catch (...) {
    }
}

} // namespace lumivo
