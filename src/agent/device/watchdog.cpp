// The watchdog pass, the restart back-off and program launches.
#include "device/watchdog.h"

#include "base/clock.h"
#include "base/process.h"
#include "device/process_lookup.h"
#include "device/watch_list.h"
#include "l10n/tr.h"
#include "platform/platform.h"

#include <QFileInfo>
#include <algorithm>

namespace lumivo {

namespace {

QString isoUtc(const QDateTime& time)
{
    // The time is converted to UTC first, so the literal 'Z' describes the printed time whatever
    // zone the input had.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// Program identity ignores letter case, so state kept under any spelling of the name goes.
template <typename Map> void eraseProgram(Map& map, const QString& name)
{
    std::erase_if(map, [&name](const auto& item) { return sameProgram(item.first, name); });
}

void eraseProgram(std::set<QString>& names, const QString& name)
{
    std::erase_if(names, [&name](const QString& item) { return sameProgram(item, name); });
}

} // namespace

std::chrono::seconds restartBackOff(int attempts)
{
    // Attempts 1 to 5 give 90, 180, 360, 720 and 1440 seconds. Zero or less counts as 1 and more
    // than 5 as 5, so the shift stays small and the wait is at most 1440 s.
    const int n = std::clamp(attempts, 1, 5);
    return std::chrono::seconds(std::clamp(90 << (n - 1), 90, 1800));
}

Watchdog::Watchdog(AgentContext& agent, DeviceHooks& hooks) : m_agent(agent), m_hooks(hooks), m_checks(agent, hooks) {}

QString Watchdog::watchFile() const
{
    const AgentConfig* config = m_agent.config();
    return config ? config->watchFile : QString();
}

Json Watchdog::readDocument() const
{
    const QString file = watchFile();
    return file.isEmpty() ? Json::object() : readWatchFile(file);
}

QCoro::Task<> Watchdog::loadWatchedConfig()
{
    // The cached entries only feed watchedView; each pass reads the file again on its own.
    m_entries = lumivo::watchedEntries(readDocument());
    co_return;
}

QCoro::Task<> Watchdog::saveWatched(Json entries)
{
    // The current document is read again so keys other than "watched" are written back as they
    // were.
    writeWatchFile(watchFile(), readDocument(), entries);
    co_await loadWatchedConfig();
    m_agent.notify();
    // A pass starts at once so the new list is checked without waiting; if a pass is already
    // running, m_busy makes this one return.
    m_hooks.spawn(tickWatchdog());
}

Json Watchdog::watchedView() const
{
    Json view = Json::array();
    for (const Json& entry : m_entries) {
        const QString name = entryName(entry);
        bool running = false;
        for (const Json& status : m_statuses)
            if (sameProgram(memberText(status, "name"), name)) {
                // A program the last pass did not list shows as not running.
                running = status.value("running", false);
                break;
            }
        view.push_back({{"name", entry.value("name", Json())},
                        {"path", entry.value("path", Json())},
                        {"running", running},
                        {"autoStart", entryAutoStart(entry)}});
    }
    return view;
}

QCoro::Task<> Watchdog::tickWatchdog()
{
    // m_busy keeps passes from overlapping across awaits. It is cleared on both exit paths, so a
    // pass that throws does not block later ones.
    if (m_busy)
        co_return;
    m_busy = true;
    try {
        co_await tickWatchdogOnce();
    } catch (...) {
        m_busy = false;
        throw;
    }
    m_busy = false;
}

bool Watchdog::canStart(const QString& name) const
{
    const auto last = m_lastStartAttempt.find(name);
    if (last == m_lastStartAttempt.end())
        return true;
    const auto attempts = m_startAttempts.find(name);
    // After two attempts the wait is 180 s: an attempt at 10:00:00 allows the next one from
    // 10:03:00.
    const std::chrono::seconds wait = restartBackOff(attempts == m_startAttempts.end() ? 1 : attempts->second);
    const qint64 elapsed = last->second.secsTo(AgentClock::instance().nowLocal());
    return elapsed >= wait.count();
}

QCoro::Task<> Watchdog::tickWatchdogOnce()
{
    co_await m_hooks.refreshLocalIp();
    // The internet probe runs in the background so its connect timeouts never delay the pass; it
    // runs even while halted.
    m_hooks.spawn(m_checks.refreshInternet());
    if (m_halted)
        co_return;

    const Json entries = lumivo::watchedEntries(readDocument());
    const std::unique_ptr<ProcessTable> table = platform().processTable();
    Json statuses = Json::array();
    for (const Json& entry : entries) {
        const QString name = entryName(entry);
        const QString commandLine = entryCommandLine(entry);
        const bool autoStart = entryAutoStart(entry);

        std::optional<qint64> pid = co_await runningPid(*table, name, commandLine);
        if (!pid && autoStart && canStart(name)) {
            co_await startWatched(entry);
            // The table is refreshed so the new process can be found. A program slower to appear
            // reads as not running until a later pass.
            table->refresh();
            pid = co_await runningPid(*table, name, commandLine);
        }
        const bool running = pid.has_value();
        if (running) {
            // Seeing the program running resets its back-off. try_emplace keeps the first time it
            // was seen, so "since" does not move on later passes.
            m_startAttempts.erase(name);
            m_lastStartAttempt.erase(name);
            m_runningSince.try_emplace(name, AgentClock::instance().nowUtc());
        } else {
            m_runningSince.erase(name);
        }

        Json status = {{"name", toJson(name)}, {"path", entry.value("path", Json())}, {"running", running}};
        if (pid && *pid > 0)
            status["pid"] = *pid;
        const auto launches = m_launchCounts.find(name);
        status["restart_count"] = launches == m_launchCounts.end() ? 0 : launches->second;
        if (const auto action = m_lastActions.find(name); action != m_lastActions.end())
            status["last_action"] = action->second;
        if (const auto since = m_runningSince.find(name); since != m_runningSince.end())
            status["since"] = toJson(isoUtc(since->second));
        statuses.push_back(std::move(status));

        // One process_down alert per outage: the name stays in m_downAlerted until the program
        // runs again or its autoStart is off. Entries without a name never alert.
        if (running || !autoStart) {
            m_downAlerted.erase(name);
        } else if (!name.isEmpty() && !m_downAlerted.contains(name)) {
            m_downAlerted.insert(name);
            m_checks.raiseAlert(QStringLiteral("process_down"), tr("프로그램 응답 없음: {0}", name),
                                tr("키오스크 프로그램 \"{0}\" 이(가) 재시작 후에도 실행되지 않습니다.", name),
                                {{"name", toJson(name)}});
        }
        // Each entry's log check is awaited, so a pass ends only after every log has been read.
        co_await m_checks.checkKioskLog(entry);
    }
    m_statuses = statuses;
    co_await m_checks.checkDisk();

    // With no entries only listeners are told. Otherwise a summary such as "2/3" running goes to
    // history.
    if (statuses.empty()) {
        m_agent.notify();
        co_return;
    }
    const auto runningCount =
        std::count_if(statuses.begin(), statuses.end(), [](const Json& s) { return s.value("running", false); });
    m_agent.addHistory(
        tr("Watchdog 확인: {0}/{1} 실행 중", QString::number(runningCount), QString::number(statuses.size())));
}

QCoro::Task<> Watchdog::startWatched(Json entry)
{
    const QString path = entryPath(entry);
    // A missing executable is skipped quietly: the program stays down and its alert rule applies.
    if (path.isEmpty() || !QFileInfo::exists(path))
        co_return;
    const QStringList args = entryArgs(entry);
    const QString name = entryName(entry);
    const QDateTime now = AgentClock::instance().nowLocal();
    // The attempt is recorded before launching, so a failed launch also counts toward the
    // back-off.
    m_lastStartAttempt[name] = now;
    ++m_startAttempts[name];

    const std::optional<QString> failure = launchDetached(path, args, entryEnvironment(entry));
    if (!failure) {
        m_launchFailureLogged.erase(name);
        ++m_launchCounts[name];
        m_lastActions[name] = {{"action", "started"}, {"ts", toJson(isoUtc(now))}};
        co_return;
    }
    m_lastActions[name] = {{"action", "failed"}, {"ts", toJson(isoUtc(now))}, {"error", toJson(*failure)}};
    // Only the first failure in a row goes to history. A successful launch clears the mark, so a
    // later failure is logged again.
    if (!m_launchFailureLogged.contains(name)) {
        m_launchFailureLogged.insert(name);
        m_agent.addHistory(tr("감시 실행 실패: {0} ({1})", name, *failure), level::error);
    }
}

void Watchdog::forgetBackOff(const QString& name)
{
    // Clears the back-off under every spelling of the name, while the pass itself erases only the
    // exact name.
    eraseProgram(m_lastStartAttempt, name);
    eraseProgram(m_startAttempts, name);
}

void Watchdog::forgetAlert(const QString& name)
{
    eraseProgram(m_downAlerted, name);
}

} // namespace lumivo
