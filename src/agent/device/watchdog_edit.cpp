// Registering, removing and switching watched programs; the manual restart and the kill pass
// before power-off.
#include "base/clock.h"
#include "base/errors.h"
#include "device/process_lookup.h"
#include "device/watch_list.h"
#include "device/watchdog.h"
#include "l10n/tr.h"
#include "platform/platform.h"

namespace lumivo {

namespace {

// After a kill, before the program is started again.
constexpr std::chrono::milliseconds kRestartPause{700};

Json textArray(const QStringList& texts)
{
    Json array = Json::array();
    for (const QString& text : texts)
        array.push_back(toJson(text));
    return array;
}

} // namespace

QCoro::Task<QString> Watchdog::addWatchedFromPath(QString rawPath)
{
    if (!m_agent.config())
        throw StateError(tr("설정이 아직 로드되지 않았습니다."));
    const QString path = rawPath.trimmed();
    if (path.isEmpty())
        throw StateError(tr("경로가 비어 있습니다."));

    QString name = path.section(QLatin1Char('/'), -1);
    QString executable = path;
    QStringList args;
    QStringList environment;
    const std::optional<LauncherProgram> launcher = co_await platform().readLauncher(path);
    if (launcher) {
        // Watching the wrapper would find, and kill, any other process of the same wrapper.
        if (!launcher->wrapper.isEmpty())
            throw StateError(
                tr("실행기가 {0}을(를) 거쳐 프로그램을 시작하므로 감시할 수 없습니다. 프로그램 실행 파일을 직접 등록하세요.",
                   launcher->wrapper));
        name = launcher->name;
        executable = launcher->executable;
        args = launcher->arguments;
        environment = launcher->environment;
    }
    if (name.isEmpty())
        throw StateError(tr("프로그램 이름을 확인할 수 없습니다."));

    Json entries = lumivo::watchedEntries(readDocument());
    Json kept = Json::array();
    for (const Json& entry : entries)
        if (!sameProgram(entryName(entry), name))
            kept.push_back(entry);
    Json entry = {{"name", toJson(name)}, {"path", toJson(executable)}, {"args", textArray(args)}, {"autoStart", true}};
    if (!environment.isEmpty())
        entry["env"] = textArray(environment);
    kept.push_back(std::move(entry));
    co_await saveWatched(kept);
    m_agent.addHistory(tr("감시 등록: {0}", name), level::ok);
    co_return name;
}

QCoro::Task<> Watchdog::removeWatched(QString name, bool stop)
{
    QString commandLine;
    bool found = false;
    Json kept = Json::array();
    for (const Json& entry : lumivo::watchedEntries(readDocument())) {
        if (!sameProgram(entryName(entry), name)) {
            kept.push_back(entry);
            continue;
        }
        if (!found)
            commandLine = entryCommandLine(entry);
        found = true;
    }
    co_await saveWatched(kept);
    forgetAlert(name);
    forgetBackOff(name);
    std::erase_if(m_launchFailureLogged, [&name](const QString& item) { return sameProgram(item, name); });
    if (stop) {
        const std::unique_ptr<ProcessTable> table = platform().processTable();
        const bool killed = co_await killProcess(*table, name, commandLine);
        m_agent.addHistory(killed ? tr("프로그램 종료: {0}", name) : tr("종료할 프로세스 없음: {0}", name), level::ok);
    }
    m_agent.addHistory(tr("감시 해제: {0}", name), level::ok);
}

QCoro::Task<> Watchdog::setWatchedAutoStart(QString name, bool on)
{
    Json entries = lumivo::watchedEntries(readDocument());
    bool matched = false;
    for (Json& entry : entries)
        if (sameProgram(entryName(entry), name)) {
            entry["autoStart"] = on;
            matched = true;
        }
    if (!matched)
        co_return;
    if (!on)
        forgetAlert(name);
    co_await saveWatched(entries);
    m_agent.addHistory(tr("자동실행 {0}: {1}", on ? tr("켬") : tr("끔"), name), level::ok);
}

QCoro::Task<Json> Watchdog::restartWatched(QString name)
{
    std::optional<Json> found;
    for (const Json& entry : lumivo::watchedEntries(readDocument()))
        if (sameProgram(entryName(entry), name)) {
            found = entry;
            break;
        }
    if (!found)
        throw StateError(QStringLiteral("name not in watch list"));
    const std::unique_ptr<ProcessTable> table = platform().processTable();
    const bool killed = co_await killProcess(*table, name, entryCommandLine(*found));
    if (killed)
        co_await sleepFor(kRestartPause);
    // The next pass may start at once, whatever letter case the name was given in.
    forgetBackOff(name);
    co_await startWatched(*found);
    Json answer = {{"name", toJson(name)}, {"restarted", true}, {"killed", killed}};
    co_return answer;
}

QCoro::Task<> Watchdog::killWatched()
{
    m_halted = true;
    QStringList handled;
    const std::unique_ptr<ProcessTable> table = platform().processTable();
    for (const Json& entry : lumivo::watchedEntries(readDocument())) {
        const QString name = entryName(entry).trimmed();
        if (name.isEmpty() || handled.contains(name, Qt::CaseInsensitive))
            continue;
        handled << name;
        try {
            const bool killed = co_await killProcess(*table, name, entryCommandLine(entry));
            m_agent.addHistory(killed ? tr("종료 전 강제 종료: {0}", name) : tr("종료 전 대상 없음: {0}", name),
                               level::ok);
        } catch (const std::exception& error) {
            m_agent.addHistory(tr("강제 종료 실패: {0} ({1})", name, errorText(error)), level::warn);
        }
    }
}

} // namespace lumivo
