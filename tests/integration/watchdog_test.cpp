// The watchdog against real programs (copies of sleep under unique names), the reference server
// for its alerts, and the agent clock for the back-off.
#include "base/clock.h"
#include "base/errors.h"
#include "device/watch_list.h"
#include "l10n/i18n.h"
#include "managed_agent.h"
#include "platform/linux/linux_processes.h"
#include "raw_http.h"
#include "recording_platform.h"
#include "base/background_tasks.h"
#include "commands/dispatcher.h"
#include "server/health_report.h"
#include "lan/local_api.h"
#include "device/watchdog.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <csignal>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

// The power tool "runs" here: whether each watched program was still alive at that moment.
class PowerWatchingPlatform : public test::RecordingPlatform {
public:
    // Records, for each path in watchedPaths and in that order, whether a process with that
    // command line exists at the instant the power tool would start, then calls the recording
    // platform so the action is still recorded and the test can wait on it.
    bool startPower(PowerAction action) override
    {
        // A new ProcProcessTable for each call, so the lookup reflects the processes at this
        // moment and not an earlier snapshot.
        for (const QString& path : watchedPaths)
            aliveAtPower << test::run(ProcProcessTable().pidByCommandLine(path)).has_value();
        return RecordingPlatform::startPower(action);
    }
    // Set by the test before the shutdown; while it is empty, aliveAtPower stays empty too.
    QStringList watchedPaths;
    QList<bool> aliveAtPower;
};

// Each test gets its own reference server and a paired agent, plus the paths of the sleep copies
// it made so TearDown can end their processes.
class WatchdogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests compare history lines, alert titles and error texts with Korean strings, so
        // the language is set before the agent exists and writes any of them.
        I18n::instance().setLang(AppLang::ko);
        ASSERT_NO_FATAL_FAILURE(m.startServer());
        ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    }

    // Watched programs are killed first, then the agent is dropped, then the clock is reset, so a
    // frozen or advanced clock or a changed delay scale cannot leak into the next test.
    void TearDown() override
    {
        // Programs the watchdog started are detached: end every one before the next test.
        for (const QString& path : helpers)
            killAll(path);
        m.agent.reset();
        AgentClock::instance().reset();
    }

    // Kills every process whose command line matches the path, one pid at a time, until the lookup
    // finds none.
    static void killAll(const QString& path)
    {
        ProcProcessTable table;
        // The loop ends only when the lookup returns no pid; a wait that times out just sends the
        // same kill again.
        while (const std::optional<qint64> pid = test::run(table.pidByCommandLine(path))) {
            ::kill(static_cast<pid_t>(*pid), SIGKILL);
            table.refresh();
            // The table is refreshed before each lookup so that the lookup sees the kill; the wait
            // ends once the killed pid is no longer the one found, either because nothing matches
            // or because another process does.
            test::waitUntil([&] {
                table.refresh();
                return test::run(table.pidByCommandLine(path)) != pid;
            });
        }
    }

    // A copy of sleep under a name no other process has.
    QString helper(const QString& stem)
    {
        // The suffix is a six-digit number in [100000, 999999), so "lvk" gives a name such as
        // "lvk482913" that no pgrep-style lookup confuses with other processes.
        const QString name = stem + QString::number(QRandomGenerator::global()->bounded(100000, 999999));
        const QString path = m.home.path() + u'/' + name;
        // EXPECT rather than ASSERT, because the function has to return the path; a failed copy
        // shows up later as a program that never runs.
        EXPECT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        // Recorded before any use, so TearDown kills its processes even when the test fails early.
        helpers << path;
        return path;
    }

    Watchdog& watchdog() { return m.agent->watchdog(); }

    // Writes the entries to the agent's configured watch file, with an empty object as the other
    // argument.
    void writeWatch(const Json& entries) { writeWatchFile(m.agent->config()->watchFile, Json::object(), entries); }

    // One pass, then the alerts and checks it started.
    void pass()
    {
        // Waiting before and after the tick lets work from the previous step finish, and the
        // alerts and checks this tick started, before the test asserts anything; each wait is
        // limited to ten seconds.
        m.agent->background().waitIdle(std::chrono::seconds(10));
        test::run(watchdog().tickWatchdog());
        m.agent->background().waitIdle(std::chrono::seconds(10));
    }

    // Exact, case-sensitive match on "name"; when no status has that name the result is a null
    // Json.
    Json statusOf(const QString& name)
    {
        for (const Json& status : watchdog().watchStatuses())
            if (memberText(status, "name") == name)
                return status;
        return Json();
    }

    Json alerts()
    {
        // Alerts are read back from the reference server's admin API, so they count only what the
        // agent actually reported.
        return m.admin->get(QStringLiteral("/admin/devices/") + m.deviceId + QStringLiteral("/alerts")).json["alerts"];
    }

    // The last path segment, e.g. "/home/u/lvk482913" gives "lvk482913".
    static QString nameOf(const QString& path) { return path.section(u'/', -1); }

    test::ManagedAgent m;
    QStringList helpers;
};

} // namespace

TEST_F(WatchdogTest, StartsAtTheFirstPassAndBacksOffOnTheAgentClock)
{
    const QString kiosk = helper(QStringLiteral("lvk"));
    // A file that cannot be run: every launch fails.
    const QString broken = m.home.path() + QStringLiteral("/lvbroken");
    QFile brokenFile(broken);
    ASSERT_TRUE(brokenFile.open(QIODevice::WriteOnly));
    brokenFile.write("not a program\n");
    brokenFile.close();
    // The kiosk entry sets no autoStart but is still started at the first pass; the broken one
    // asks for it explicitly, and both run the copy's sleep with 300 seconds so a started program
    // stays up.
    writeWatch({{{"name", nameOf(kiosk).toStdString()}, {"path", kiosk.toStdString()}, {"args", {300}}},
                {{"name", "lvbroken"}, {"path", broken.toStdString()}, {"args", Json::array()}, {"autoStart", true}}});

    // "now" stands still, so "one second before the wait ends" holds however slow the machine is.
    AgentClock::instance().freeze();
    pass();
    const Json running = statusOf(nameOf(kiosk));
    EXPECT_TRUE(running["running"].get<bool>());
    EXPECT_GT(running["pid"].get<qint64>(), 0);
    // restart_count counts launches, so it is 1 after the first start.
    EXPECT_EQ(running["restart_count"], 1);
    EXPECT_EQ(running["last_action"]["action"], "started");
    EXPECT_TRUE(running.contains("since"));
    const Json failed = statusOf(QStringLiteral("lvbroken"));
    EXPECT_FALSE(failed["running"].get<bool>());
    EXPECT_EQ(failed["path"], broken.toStdString());
    // A program that is not running carries no "pid" member at all.
    EXPECT_FALSE(failed.contains("pid"));
    EXPECT_EQ(failed["last_action"]["action"], "failed");
    EXPECT_FALSE(memberText(failed["last_action"], "error").isEmpty());
    // One line for the pass: one of the two entries is running.
    EXPECT_EQ(m.historyCount(QStringLiteral("Watchdog 확인: 1/2 실행 중")), 1);

    // The waits between attempts: 90, 180, 360, 720, then 1440 seconds, from the previous attempt.
    QString lastTs = memberText(failed["last_action"], "ts");
    // The waits double from 90 seconds and stop at 1440; the sixth round checks the cap. For 90,
    // the clock moves 89 seconds and no attempt happens (the timestamp is unchanged), then 1 more
    // second and a new attempt happens; the next wait, 180, counts from that attempt.
    for (const int wait : {90, 180, 360, 720, 1440, 1440}) {
        // With the clock frozen, these advances are the only time that passes for the back-off.
        AgentClock::instance().advance(std::chrono::seconds(wait - 1));
        pass();
        EXPECT_EQ(memberText(statusOf(QStringLiteral("lvbroken"))["last_action"], "ts"), lastTs) << "early at " << wait;
        AgentClock::instance().advance(std::chrono::seconds(1));
        pass();
        const QString ts = memberText(statusOf(QStringLiteral("lvbroken"))["last_action"], "ts");
        EXPECT_NE(ts, lastTs) << "not started after " << wait;
        lastTs = ts;
    }
    // One history line for the whole failure streak, one alert for the whole outage.
    int failureLines = 0;
    // Seven failed launches (the first plus six retries), yet only the first adds a line with this
    // prefix.
    for (const AgentHistoryEntry& e : m.agent->history())
        failureLines += e.message.startsWith(QStringLiteral("감시 실행 실패: lvbroken (")) ? 1 : 0;
    EXPECT_EQ(failureLines, 1);
    const Json sent = alerts();
    // Still exactly one alert after every retry, so the alert belongs to the outage and not to
    // each failure.
    ASSERT_EQ(sent.size(), 1u) << sent.dump();
    EXPECT_EQ(sent[0]["type"], "process_down");
    EXPECT_EQ(sent[0]["title"], "프로그램 응답 없음: lvbroken");
    EXPECT_EQ(sent[0]["body"], "키오스크 프로그램 \"lvbroken\" 이(가) 재시작 후에도 실행되지 않습니다.");
    EXPECT_EQ(sent[0]["context"].dump(), R"({"name":"lvbroken"})");
    EXPECT_EQ(m.historyCount(QStringLiteral("알림 보고: 프로그램 응답 없음: lvbroken")), 1);

    // The kiosk program ran all along and was started once; dying resets the back-off, so it is
    // started again at the next pass.
    EXPECT_EQ(statusOf(nameOf(kiosk))["restart_count"], 1);
    ::kill(static_cast<pid_t>(statusOf(nameOf(kiosk))["pid"].get<qint64>()), SIGKILL);
    ASSERT_TRUE(test::waitUntil([&] { return !test::run(ProcProcessTable().pidByCommandLine(kiosk)); }));
    pass();
    EXPECT_TRUE(statusOf(nameOf(kiosk))["running"].get<bool>());
    // It is started again at once, and restart_count goes up to 2.
    EXPECT_EQ(statusOf(nameOf(kiosk))["restart_count"], 2);

    // The health report carries the statuses of the last pass.
    const Json report = test::run(m.agent->health().healthPayload());
    // No pass runs between these calls, so the report must match the statuses exactly.
    EXPECT_EQ(report["watchdog"]["watched"], watchdog().watchStatuses());
    // The kiosk's death added no alert: it was running again after the same pass.
    EXPECT_EQ(alerts().size(), 1u);
}

TEST_F(WatchdogTest, OneAlertPerOutageAgainAfterRecoveryOrAutoStartSwitchedBackOn)
{
    // Found by its name while the test runs it; the watchdog itself cannot start it.
    const QString program = helper(QStringLiteral("lvo"));
    const QString name = nameOf(program);
    // The path does not exist, so the watchdog can never launch the program; it can only find it
    // by name once the test runs it.
    writeWatch({{{"name", name.toStdString()}, {"path", "/nonexistent/lumivo/" + name.toStdString()}}});

    pass();
    pass();
    EXPECT_FALSE(statusOf(name)["running"].get<bool>());
    EXPECT_FALSE(statusOf(name).contains("last_action")); // a missing executable is not an attempt
    // Polled, because the alert reaches the server after the pass that raised it.
    ASSERT_TRUE(test::waitUntil([&] { return alerts().size() == 1; }));

    QProcess running;
    running.start(program, {QStringLiteral("300")});
    ASSERT_TRUE(running.waitForStarted());
    pass();
    EXPECT_TRUE(statusOf(name)["running"].get<bool>());
    // The watchdog found the process the test started, not one of its own.
    EXPECT_EQ(statusOf(name)["pid"], running.processId());
    running.kill();
    running.waitForFinished();
    // The program has died after a recovery, which is a new outage, so a second alert is expected.
    pass();
    ASSERT_TRUE(test::waitUntil([&] { return alerts().size() == 2; }));

    // Switching automatic start off clears the alert; on again (any letter case), a new one.
    test::run(watchdog().setWatchedAutoStart(name, false));
    EXPECT_EQ(m.historyCount(QStringLiteral("자동실행 끔: ") + name), 1);
    EXPECT_FALSE(watchdog().watchedView()[0]["autoStart"].get<bool>());
    pass();
    // The name is given in upper case; the entry is still found, and switching autoStart back on
    // opens a new outage with a third alert.
    test::run(watchdog().setWatchedAutoStart(name.toUpper(), true));
    pass();
    ASSERT_TRUE(test::waitUntil([&] { return alerts().size() == 3; }));
    pass();
    // A further pass in the same outage adds no alert.
    EXPECT_EQ(alerts().size(), 3u);
}

TEST_F(WatchdogTest, LookupsTakeNamesAndPathsLiterally)
{
    // Longer than the kernel's 15-byte process name: found through its path, as pgrep would.
    const QString longProgram = helper(QStringLiteral("lumivo-long-kiosk-"));
    // This program, started by the test, is a bystander whose name starts with "lvs".
    const QString shortProgram = helper(QStringLiteral("lvs"));
    QProcess bystander;
    bystander.start(shortProgram, {QStringLiteral("300")});
    ASSERT_TRUE(bystander.waitForStarted());
    writeWatch({{{"name", nameOf(longProgram).toStdString()}, {"path", longProgram.toStdString()}, {"args", {"300"}}},
                {{"name", "lvs.*"}, {"path", "/tmp/x; kill $(pgrep lvs) \"'.*"}, {"autoStart", false}}});
    pass();
    // Two passes: restart_count stays 1, so the second pass found the long-named program through
    // its path instead of launching another copy.
    pass();
    EXPECT_TRUE(statusOf(nameOf(longProgram))["running"].get<bool>());
    EXPECT_EQ(statusOf(nameOf(longProgram))["restart_count"], 1);
    // Reported as not running, although a process named "lvsNNNNNN" is running.
    EXPECT_FALSE(statusOf(QStringLiteral("lvs.*"))["running"].get<bool>());

    // Removing with "stop" kills nothing that merely matches as a pattern.
    test::run(watchdog().removeWatched(QStringLiteral("LVS.*"), true));
    EXPECT_EQ(m.historyCount(QStringLiteral("종료할 프로세스 없음: LVS.*")), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("감시 해제: LVS.*")), 1);
    EXPECT_EQ(bystander.state(), QProcess::Running);
    EXPECT_EQ(watchdog().watchedEntries().size(), 1u);

    test::run(watchdog().removeWatched(nameOf(longProgram), true));
    EXPECT_EQ(m.historyCount(QStringLiteral("프로그램 종료: ") + nameOf(longProgram)), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !test::run(ProcProcessTable().pidByCommandLine(longProgram)); }));
    bystander.kill();
    bystander.waitForFinished();
}

TEST_F(WatchdogTest, LaunchersWrappingTheirProgramWatchAndKillOnlyThatProgram)
{
    // Processes of the user that share a wrapper's name: nothing the watchdog does may touch them.
    QProcess sh, bash, python;
    // Bystanders whose process names are sh, bash and python3, the same names as the wrappers
    // below.
    sh.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("sleep 300; true")});
    bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("sleep 300; true")});
    python.start(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import time; time.sleep(300)")});
    for (QProcess* bystander : {&sh, &bash, &python})
        ASSERT_TRUE(bystander->waitForStarted());
    const auto bystandersAlive = [&] {
        return sh.state() == QProcess::Running && bash.state() == QProcess::Running &&
               python.state() == QProcess::Running;
    };
    // Rewrites the same .desktop file on each call, with the given Exec line, and returns its
    // path.
    const auto launcher = [this](const QString& exec) {
        const QString file = m.home.path() + QStringLiteral("/kiosk.desktop");
        QFile out(file);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(("[Desktop Entry]\nType=Application\nName=Kiosk\nExec=" + exec + "\n").toUtf8());
        return file;
    };
    // Reads the process environment as NUL-separated entries; when the file cannot be opened the
    // list is empty.
    const auto environOf = [](qint64 pid) {
        QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
        return file.open(QIODevice::ReadOnly) ? file.readAll().split('\0') : QList<QByteArray>{};
    };

    const QString program = helper(QStringLiteral("lvw"));
    const QString name = nameOf(program);
    // Three launchers that end by exec-ing the program itself: each one must be stored as the
    // program path with args ["300"], not as the wrapper.
    const struct {
        QString exec;
        QByteArray setting; // what the launcher puts in the program's environment
    } wrapped[] = {
        {QStringLiteral("sh -c \"exec %1 300\"").arg(program), {}},
        {QStringLiteral("/bin/bash -c \"exec '%1' 300\"").arg(program), {}},
        {QStringLiteral("env LUMIVO_HALL=a-1 %1 300").arg(program), "LUMIVO_HALL=a-1"},
    };
    for (const auto& c : wrapped) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(test::run(watchdog().addWatchedFromPath(launcher(c.exec))), name);
        // Each round ends by removing its entry, so the list holds exactly this one.
        const Json entry = watchdog().watchedEntries().at(0);
        EXPECT_EQ(entry["path"], program.toStdString());
        EXPECT_EQ(entry["args"], Json::array({"300"}));
        pass();
        ASSERT_TRUE(statusOf(name)["running"].get<bool>());
        const qint64 pid = statusOf(name)["pid"];
        // Only the env case sets something; the watchdog has to pass the launcher's assignment on
        // to the program when it starts it.
        if (!c.setting.isEmpty()) {
            EXPECT_TRUE(environOf(pid).contains(c.setting));
        }

        const Json restarted = test::run(watchdog().restartWatched(name));
        // Restart kills the running process now; the next pass starts a new one with a different
        // pid.
        EXPECT_TRUE(restarted["killed"].get<bool>());
        pass();
        EXPECT_NE(statusOf(name)["pid"], pid);
        test::run(watchdog().removeWatched(name, true));
        EXPECT_TRUE(test::waitUntil([&] { return !test::run(ProcProcessTable().pidByCommandLine(program)); }));
        EXPECT_TRUE(bystandersAlive());
    }

    // The shutdown's kill pass, with a wrapped launcher registered.
    test::run(watchdog().addWatchedFromPath(launcher(wrapped[0].exec)));
    pass();
    ASSERT_TRUE(statusOf(name)["running"].get<bool>());
    test::run(watchdog().killWatched());
    EXPECT_TRUE(test::waitUntil([&] { return !test::run(ProcProcessTable().pidByCommandLine(program)); }));
    EXPECT_TRUE(bystandersAlive());

    // Wrappers whose process is not the program: refused, with the reason, and nothing stored.
    test::run(watchdog().removeWatched(name, false));
    // Each Exec pairs with the wrapper name that the refusal text must show; in these, the wrapper
    // runs something other than a single exec of the program.
    const QString refusals[][2] = {
        {QStringLiteral("python3 /opt/kiosk/app.py"), QStringLiteral("python3")},
        {QStringLiteral("/usr/bin/flatpak run org.example.Kiosk"), QStringLiteral("flatpak")},
        {QStringLiteral("sh /opt/kiosk/start.sh"), QStringLiteral("sh")},
        {QStringLiteral("bash -c \"cd /opt/kiosk && exec ./app\""), QStringLiteral("bash")},
    };
    for (const auto& [exec, wrapper] : refusals) {
        try {
            test::run(watchdog().addWatchedFromPath(launcher(exec)));
            ADD_FAILURE() << "registered " << exec.toStdString();
        } catch (const AgentError& error) {
            EXPECT_EQ(error.text(), QStringLiteral("Bad state: 실행기가 %1을(를) 거쳐 프로그램을 시작하므로 감시할 수 "
                                                   "없습니다. 프로그램 실행 파일을 직접 등록하세요.")
                                        .arg(wrapper));
        }
    }
    // No refused launcher left an entry behind.
    EXPECT_TRUE(watchdog().watchedEntries().empty());
    EXPECT_TRUE(bystandersAlive());
    for (QProcess* bystander : {&sh, &bash, &python}) {
        bystander->kill();
        bystander->waitForFinished();
    }
}

TEST_F(WatchdogTest, WatchRestartOverTheLanApi)
{
    const QString program = helper(QStringLiteral("lvr"));
    const QString name = nameOf(program);
    // A fresh agent, so that the start() below is its first start and loads the watch file written
    // after the agent was created.
    m.agent.reset();
    ASSERT_NO_FATAL_FAILURE(m.createPairedAgent());
    writeWatch({{{"name", name.toStdString()}, {"path", program.toStdString()}, {"args", {"300"}}}});
    test::run(m.agent->start()); // loads the list, starts the timer and runs the first pass
    // start() runs its pass without waiting for it, so the status is polled; value() gives false
    // while no status exists yet.
    ASSERT_TRUE(test::waitUntil([&] { return statusOf(name).value("running", false); }));
    const qint64 firstPid = statusOf(name)["pid"];
    const quint16 port = *m.agent->localApi().httpPort();
    const QByteArray token = "X-Token: " + m.token.toUtf8();

    // The name is sent in upper case and the answer echoes it as sent.
    const QByteArray body = QByteArray::fromStdString(Json{{"name", name.toUpper().toStdString()}}.dump());
    const test::RawAnswer answer = test::rawHttp(port, test::httpRequest("POST", "/watch/restart", body, {token}));
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(Json::parse(answer.body.toStdString()).dump(),
              Json({{"ok", true},
                    {"result", {{"name", name.toUpper().toStdString()}, {"restarted", true}, {"killed", true}}}})
                  .dump());
    pass();
    EXPECT_TRUE(statusOf(name)["running"].get<bool>());
    EXPECT_NE(statusOf(name)["pid"], firstPid);
    // The restart is the program's second launch, so restart_count is 2.
    EXPECT_EQ(statusOf(name)["restart_count"], 2);

    const test::RawAnswer unknown =
        test::rawHttp(port, test::httpRequest("POST", "/watch/restart", R"({"name":"nobody"})", {token}));
    // An unknown name gets the watch-list error text in the answer body.
    EXPECT_TRUE(unknown.body.contains("Bad state: name not in watch list")) << unknown.body.toStdString();
}

TEST_F(WatchdogTest, ShutdownKillsWatchedProgramsBeforeThePowerTool)
{
    PowerWatchingPlatform platform;
    AgentClock::instance().setDelayScale(0.01);
    const QString first = helper(QStringLiteral("lvp"));
    const QString second = helper(QStringLiteral("lumivo-long-power-"));
    platform.watchedPaths = {first, second};
    // Two entries share the first path, with names that differ only in case and with the second
    // giving no args; the shutdown must handle that path once, under the first name.
    writeWatch({{{"name", nameOf(first).toStdString()}, {"path", first.toStdString()}, {"args", {"300"}}},
                {{"name", nameOf(first).toUpper().toStdString()}, {"path", first.toStdString()}},
                {{"name", nameOf(second).toStdString()}, {"path", second.toStdString()}, {"args", {"300"}}}});
    pass();
    ASSERT_TRUE(statusOf(nameOf(first))["running"].get<bool>());
    ASSERT_TRUE(statusOf(nameOf(second))["running"].get<bool>());

    // The command runs the kill pass and then the power tool; the test waits until the platform
    // records the power action.
    test::run(m.agent->dispatcher().executeCommand(QStringLiteral("shutdown"), Json::object()));
    ASSERT_TRUE(test::waitUntil([&] { return !platform.actions.empty(); }));
    // Both programs were already gone when the power tool started.
    EXPECT_EQ(platform.aliveAtPower, (QList<bool>{false, false}));
    EXPECT_TRUE(m.agent->watchdogHalted());
    EXPECT_EQ(m.historyCount(QStringLiteral("종료 전 강제 종료: ") + nameOf(first)), 1);
    EXPECT_EQ(m.historyCount(QStringLiteral("종료 전 강제 종료: ") + nameOf(second)), 1);
    // No "nothing to kill" line for the upper-case duplicate, because its path was already
    // handled.
    EXPECT_EQ(m.historyCount(QStringLiteral("종료 전 대상 없음: ") + nameOf(first).toUpper()), 0); // handled once

    // A halted watchdog restarts nothing.
    pass();
    // After the halt, a pass starts nothing, so the first program stays dead.
    EXPECT_FALSE(test::run(ProcProcessTable().pidByCommandLine(first)).has_value());
}
