/*
 * Checks an update manifest for a newer agent build and installs it. checkForUpdate runs check,
 * which fetches the manifest through getJson, picks this OS's entry and remembers a newer one in
 * m_state.availableUpdate. installAvailableUpdate reuses that entry, or checks first, and then
 * calls installUpdate. installUpdate refuses a second concurrent run through m_state.updating and
 * wraps install. install downloads the package while hashing it, verifies its minisign signature
 * and signed release text, unpacks any non-.dmg package and hands the work folder to the platform
 * installer; only after that does installUpdate schedule m_exitProcess.
 */
#include "update/updater.h"

#include "base/clock.h"
#include "base/delays.h"
#include "base/errors.h"
#include "base/outside_json.h"
#include "base/process.h"
#include "l10n/tr.h"
#include "platform/platform.h"
#include "base/agent_version.h"
#include "update/archive_check.h"
#include "update/minisign.h"
#include "update/update_manifest.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <unistd.h>

namespace lumivo {

using namespace update;

namespace {

PlatformKeys keysOfThisOs()
{
    return platformKeys(platform().osName());
}

// The failure's own message, without the "Bad state: " of its text form.
QString messageOf(const std::exception& error)
{
    // A StateError gives its bare message; any other exception falls back to errorText.
    if (const auto* state = dynamic_cast<const StateError*>(&error))
        return state->message();
    return errorText(error);
}

// The version the caller asked for, "" when it named none: announced when the download starts, and
// the one the signed package must be.
QString requestedVersion(const Json& payload) { return memberText(payload, "version").trimmed(); }

} // namespace

Updater::Updater(AgentContext& agent, HttpClients http, QByteArray trustedKey, std::function<void()> exitProcess)
    : m_agent(agent), m_http(std::move(http)), m_trustedKey(std::move(trustedKey)),
      m_exitProcess(std::move(exitProcess))
{}

QCoro::Task<Json> Updater::getJson(QString url)
{
    const AgentConfig config = m_agent.ensureConfig();
    const TextAnswer answer = co_await getText(m_http, config, url);
    // Any status outside 2xx fails with the status and the body, for example "HTTP 404: " followed
    // by the server's text.
    if (answer.status < 200 || answer.status > 299)
        throw StateError(QStringLiteral("HTTP ") + QString::number(answer.status) + QStringLiteral(": ") +
                         QString::fromUtf8(answer.body));
    std::optional<Json> manifest = tryParseOutsideJson(std::string_view(answer.body.constData(), answer.body.size()));
    // Arrays, scalars and unparsable bodies are all refused, so callers can read members without
    // checking the type first.
    if (!manifest || !manifest->is_object())
        throw StateError(lumivo::tr("manifest JSON object가 아닙니다."));
    co_return std::move(*manifest);
}

QCoro::Task<Json> Updater::checkForUpdate(bool silent)
{
    const AgentConfig* loaded = m_agent.config();
    // With no loaded config or a blank manifest URL, nothing is fetched and the answer says
    // checked is false.
    if (!loaded || loaded->updateManifestUrl.trimmed().isEmpty())
        co_return Json{{"ok", true}, {"checked", false}, {"reason", "manifest URL empty"}};
    // The config is copied, so the check keeps one fixed config across its awaits.
    const AgentConfig config = *loaded;
    std::optional<QString> failure;
    Json result;
    try {
        result = co_await check(config);
    } catch (const std::exception& error) {
        failure = messageOf(error);
        // A silent check turns the failure into an ok:false answer without history; otherwise the
        // failure is logged and the original exception propagates.
        if (!silent) {
            m_agent.addHistory(lumivo::tr("업데이트 확인 실패: {0}", *failure), level::error);
            throw;
        }
    }
    if (failure)
        co_return Json{{"ok", false}, {"checked", true}, {"error", toJson(*failure)}};
    // "No update" is logged only for non-silent checks that succeeded.
    if (!silent && !result.value("update", false))
        m_agent.addHistory(lumivo::tr("업데이트 없음: {0}", memberText(result, "version")));
    co_return result;
}

QCoro::Task<Json> Updater::check(const AgentConfig& config)
{
    const Json manifest = co_await getJson(config.updateManifestUrl.trimmed());
    const PlatformKeys keys = keysOfThisOs();
    Json entry = platformUpdateEntry(manifest, keys);
    const QString version = memberText(entry, "version").trimmed();
    const QString url = updateUrlFromPayload(entry, keys);
    // A version is required even when there is no update; a URL is only required when the version
    // is newer.
    if (version.isEmpty())
        throw StateError(lumivo::tr("manifest version이 없습니다."));
    if (isNewerVersion(version, agentVersion())) {
        if (url.isEmpty())
            throw StateError(lumivo::tr("업데이트 다운로드 URL이 없습니다."));
        // The entry is remembered with the resolved URL under "url", so a later install uses the
        // URL this check found.
        entry["url"] = toJson(url);
        m_state.availableUpdate = entry;
        // The history line and the notification come only for a version not already announced, so
        // repeated silent checks stay quiet; the remembered entry is still refreshed every time.
        if (m_state.availableVersion != version) {
            m_state.availableVersion = version;
            m_agent.addHistory(lumivo::tr("새 버전 있음: {0} (업데이트 버튼을 누르면 설치)", version));
            m_agent.notify();
        }
        co_return Json{
            {"ok", true}, {"checked", true}, {"update", true}, {"available", true}, {"version", toJson(version)}};
    }
    // When the manifest no longer offers a newer version, a previously remembered offer is
    // dropped, and the agent is notified only if there was one.
    if (m_state.availableVersion || m_state.availableUpdate) {
        m_state.availableVersion.reset();
        m_state.availableUpdate.reset();
        m_agent.notify();
    }
    co_return Json{{"ok", true}, {"checked", true}, {"update", false}, {"version", toJson(version)}};
}

QCoro::Task<Json> Updater::installAvailableUpdate()
{
    // With nothing remembered, a non-silent check runs first and throws if it fails; if it still
    // finds no update, its answer is returned unchanged.
    if (!m_state.availableUpdate) {
        const Json checked = co_await checkForUpdate(false);
        if (!m_state.availableUpdate)
            co_return checked;
    }
    // The entry is copied before awaiting, because a check that runs meanwhile can reset
    // m_state.availableUpdate.
    const Json entry = *m_state.availableUpdate;
    co_return co_await installUpdate(entry);
}

QCoro::Task<Json> Updater::installUpdate(Json payload)
{
    // A call made while an install runs returns at once instead of starting a second download.
    if (m_state.updating)
        co_return Json{{"ok", true}, {"updating", true}};
    const QString url = updateUrlFromPayload(payload, keysOfThisOs());
    if (url.isEmpty())
        throw StateError(lumivo::tr("업데이트 URL이 없습니다."));
    // The flag is set only after the URL check, so a payload without a URL leaves the state
    // untouched. A percent of -1 makes even 0% count as a change.
    m_state.updating = true;
    m_state.lastDownloadPercent = -1;
    const QString version = requestedVersion(payload);
    m_agent.addHistory(version.isEmpty() ? lumivo::tr("업데이트 다운로드 시작")
                                         : lumivo::tr("업데이트 다운로드 시작: {0}", version));
    setUpdateStatus(lumivo::tr("다운로드 준비 중…"), std::nullopt);

    std::optional<QString> failure;
    std::exception_ptr raised;
    try {
        const AgentConfig config = m_agent.ensureConfig();
        co_await install(config, url, payload);
    } catch (const std::exception& error) {
        failure = errorText(error);
        raised = std::current_exception();
    }
    // On failure, updating and the status are cleared so another install can start, and the
    // original exception is rethrown.
    if (raised) {
        m_state.updating = false;
        m_state.updateProgress.reset();
        m_state.updateStatus.reset();
        m_agent.addHistory(lumivo::tr("업데이트 실패: {0}", *failure), level::error);
        m_agent.notify();
        std::rethrow_exception(raised);
    }

    m_agent.addHistory(lumivo::tr("업데이트 설치 시작. Agent가 곧 재시작됩니다."), level::ok);
    // The exit is scheduled rather than called, so this answer still reaches the caller. updating
    // stays true, so no other install starts before the exit.
    QTimer::singleShot(AgentClock::instance().scaled(delays::updateExit), qApp, m_exitProcess);
    Json result = {{"ok", true}, {"action", "update"}};
    if (!version.isEmpty())
        result["version"] = toJson(version);
    co_return result;
}

QCoro::Task<> Updater::install(const AgentConfig& config, QString url, Json payload)
{
    // A build without a valid key refuses before anything is downloaded.
    const MinisignKey key = parseMinisignKey(m_trustedKey);
    // So does a copy the agent cannot replace (a package installed by root): its installer would
    // fail and start the old version again, after the agent had reported the update as started.
    const QString executable = QCoreApplication::applicationFilePath();
    // Every target folder must be writable; the first one that is not aborts before any temporary
    // folder is created.
    for (const QString& folder : platform().updateTargetFolders(executable))
        if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
            throw StateError(lumivo::tr("설치 폴더 {0}에 쓸 수 없어 자동 업데이트를 할 수 없습니다. 다음 버전의 {1} 패키지를 설치하세요.",
                                        folder, platform().manualPackageKind()));

    QTemporaryDir work(QDir::tempPath() + QStringLiteral("/lumivo_update_XXXXXX"));
    if (!work.isValid())
        throw StateError(work.errorString());
    // Only a package that was handed over stays; a refused one is removed with its folder.
    bool handedOver = false;
    // The guard is declared after work, so its destructor runs first on every exit (normal return
    // or exception) and decides whether work's own destructor deletes the folder.
    struct KeepOnSuccess {
        QTemporaryDir& dir;
        bool& keep;
        ~KeepOnSuccess() { dir.setAutoRemove(!keep); }
    } keepOnSuccess{work, handedOver};

    const QString extension = updateExtension(url);
    // Named by the URL's extension, for example "package.zip"; only ".dmg" skips unpacking.
    const QString packageFile = work.filePath(QStringLiteral("package") + extension);
    FileDigest digest;
    // The digest is fed the same bytes as they are written, so the signature is checked against
    // exactly the downloaded file without reading it again; m_packageLimit caps the download size.
    co_await downloadFile(
        m_http, config, url, packageFile, [this](qint64 received, qint64 total) { progressStep(received, total); },
        [&digest](const char* data, qsizetype size) { digest.add(data, size); }, m_packageLimit);
    setUpdateStatus(lumivo::tr("설치 중 — 곧 재시작됩니다…"), std::nullopt);

    const QByteArray signature = co_await fetchSignature(config, url, payload);
    // verifyMinisign yields the trusted comment that checkSignedRelease inspects; a throw from
    // either leaves handedOver false, so the folder is deleted.
    const QString release = verifyMinisign(signature, digest.finish(), key);
    checkSignedRelease(release, platform().osName(), requestedVersion(payload), agentVersion());

    UpdateHandover handover;
    handover.workDir = work.path();
    handover.packageFile = packageFile;
    handover.executablePath = executable;
    handover.home = qEnvironmentVariable("HOME");
    handover.agentPid = QCoreApplication::applicationPid();
    // Every package other than a .dmg is unzipped: its entries are checked first, then extracted
    // into "package" next to the downloaded file.
    if (extension != u".dmg") {
        checkArchiveEntries(packageFile);
        handover.unpackedDir = work.filePath(QStringLiteral("package"));
        if (!QDir().mkpath(handover.unpackedDir))
            throw StateError(QStringLiteral("cannot create folder %1").arg(handover.unpackedDir));
        const QStringList arguments{QStringLiteral("-q"), packageFile, QStringLiteral("-d"), handover.unpackedDir};
        const ProcessResult unzip = co_await runProcess(QStringLiteral("unzip"), arguments, std::chrono::minutes(5));
        if (!unzip.succeeded()) {
            const QString output = QString::fromUtf8(unzip.standardError + unzip.standardOutput).trimmed();
            // The error shows stderr followed by stdout, or "unzip failed" when both are empty.
            throw StateError(output.isEmpty() ? QStringLiteral("unzip failed") : output);
        }
    }
    co_await platform().startUpdateInstaller(handover);
    // Set only once the installer has started, so a throwing start still deletes the folder.
    handedOver = true;
}

QCoro::Task<QByteArray> Updater::fetchSignature(const AgentConfig& config, const QString& url, const Json& payload)
{
    // The manifest or command may carry the signature itself; otherwise it sits beside the package.
    const QString inline_ = payload.is_object() ? memberText(payload, "signature").trimmed() : QString();
    // An inline "signature" member wins; otherwise the signature is fetched from the package URL
    // with ".minisig" added.
    if (!inline_.isEmpty())
        co_return inline_.toUtf8();
    const QString where = signatureUrl(url);
    const TextAnswer answer = co_await getText(m_http, config, where, 64 * 1024);
    if (answer.status < 200 || answer.status > 299)
        throw StateError(QStringLiteral("update signature missing (HTTP %1 for %2)").arg(answer.status).arg(where));
    const QByteArray signature = answer.body;
    co_return signature;
}

void Updater::progressStep(qint64 received, qint64 total)
{
    // When the total is unknown (zero or less), megabytes are shown with one decimal and no
    // progress value; for example, 5,347,737 bytes gives "5.1".
    if (total <= 0) {
        const QString megabytes = QString::number(static_cast<double>(received) / 1048576.0, 'f', 1);
        setUpdateStatus(lumivo::tr("다운로드 중… {0}MB", megabytes), std::nullopt);
        return;
    }
    const int percent = static_cast<int>(received * 100 / total);
    // Integer percent, for example 52,428,800 of 104,857,600 gives 50; a repeated value is
    // skipped, so status changes at most once per percent.
    if (percent == m_state.lastDownloadPercent)
        return;
    m_state.lastDownloadPercent = percent;
    setUpdateStatus(lumivo::tr("다운로드 중… {0}%", QString::number(percent)), percent / 100.0);
}

void Updater::setUpdateStatus(const std::optional<QString>& status, std::optional<double> progress)
{
    // An unannounced length changes the text only every tenth of a megabyte: notify only then.
    if (m_state.updateStatus == status && m_state.updateProgress == progress)
        return;
    m_state.updateStatus = status;
    m_state.updateProgress = progress;
    m_agent.notify();
}

} // namespace lumivo
