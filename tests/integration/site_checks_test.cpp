// Disk, kiosk-log and internet checks, alert reporting, and program registration, each with the
// real files and sockets of this machine and the macOS tools faked on PATH.
#include "base/errors.h"
#include "device/site_checks.h"
#include "device/watchdog.h"
#include "l10n/i18n.h"
#include "platform/linux/linux_platform.h"
#include "platform/macos/mac_platform.h"
#include "platform/platform_override.h"
#include "recording_agent.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <deque>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace lumivo;
using lumivo::test::FakeCommands;
using lumivo::test::RecordingAgent;

namespace {

// Linux with the free space of the system volume given by the test.
class FreeSpacePlatform : public LinuxPlatform {
public:
    // Installing itself as the platform override in the constructor routes every platform call
    // made by `checks` to this object, and the destructor removes it so later tests fall back to
    // the default platform.
    FreeSpacePlatform() { overridePlatform(this); }
    ~FreeSpacePlatform() override { overridePlatform(nullptr); }
    QCoro::Task<std::optional<double>> systemVolumeFreePercent() override
    {
        // Each reading takes one queued value from the front. Once the queue is empty the reading
        // is nullopt, which the disk test uses as an unknown value. With {9, 8, 10, 9.4}, the
        // fifth call reports nothing.
        std::optional<double> value = free.empty() ? std::nullopt : std::optional<double>(free.front());
        if (!free.empty())
            free.pop_front();
        co_return value;
    }
    // Free-space percentages handed out in order, one per `systemVolumeFreePercent` call.
    std::deque<double> free;
};

// The fixture fakes everything SiteChecks reaches through DeviceHooks: server posts, the
// connectivity classifier, the online flag and relay closing. The real parts are the files under a
// temporary home and loopback sockets.
class SiteChecksTest : public ::testing::Test {
protected:
    SiteChecksTest()
    {
        // Alert titles, bodies and history lines are compared as Korean text, so the language is
        // fixed to Korean before any check runs.
        I18n::instance().setLang(AppLang::ko);
        agent.record.emplace();
        // Device id and token are copied into every alert body. Clearing the token later is how a
        // test models an unpaired agent.
        agent.record->deviceId = QStringLiteral("DEV-9");
        agent.record->token = QStringLiteral("TOK-9");
        agent.record->watchFile = home.configDir() + QStringLiteral("/cms_agent_watch.json");
        // The config directory has to exist before anything writes the watch file into it.
        QDir().mkpath(home.configDir());
        // Every post is recorded before the failure check runs, so an attempted post is counted
        // even when it throws. The alert test depends on this when it expects two posts after two
        // failed ones.
        hooks.post = [this](const QString& path, const Json& body) -> QCoro::Task<Json> {
            posts.push_back({path, body});
            if (postFailure)
                throw AgentApiLikeError(*postFailure);
            co_return Json{{"ok", true}};
        };
        // Only errors whose text starts with "SocketException" count as connectivity failures.
        // This is how the alert test tells the "Connection refused" case, which is not logged,
        // from "HTTP 500", which is logged.
        hooks.isConnectivityError = [](const std::exception& error) {
            return QString::fromUtf8(error.what()).startsWith(QStringLiteral("SocketException"));
        };
        hooks.refreshLocalIp = []() -> QCoro::Task<> { co_return; };
        // SiteChecks reads and writes the online state only through these two hooks, so the test
        // watches it in `online`.
        hooks.internetOnline = [this] { return online; };
        hooks.setInternetOnline = [this](bool value) { online = value; };
        // Counts relay closes. The internet test expects exactly one more close for each change
        // between online and offline.
        hooks.closeRelay = [this]() -> QCoro::Task<> {
            ++relayCloses;
            co_return;
        };
        // Alerts run to completion before the check returns, so the test sees them at once.
        hooks.spawn = [](QCoro::Task<> task) { test::run(std::move(task)); };
    }

    // The error type the post hook throws. It inherits AgentError's constructors so it can be
    // built straight from the failure text.
    struct AgentApiLikeError : AgentError {
        using AgentError::AgentError;
    };

    QString dir() const { return home.path(); }
    // Appending by default makes successive writes grow the file the way a running program's log
    // does. Truncate is passed to stand for a rotated log. An ASSERT failure here leaves only this
    // helper.
    void write(const QString& path, const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::Append)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | mode));
        file.write(bytes);
    }
    // Sets the modification time to now + `seconds`.
    static void touch(const QString& path, int seconds)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(seconds), QFileDevice::FileModificationTime));
    }
    // Runs one kiosk-log check and returns the body of the post it caused, or null Json when it
    // posted nothing. Comparing sizes works because `posts` only ever grows.
    Json check(const Json& entry)
    {
        const size_t before = posts.size();
        test::run(checks.checkKioskLog(entry));
        return posts.size() > before ? posts.back().second : Json();
    }

    test::TempHome home;
    RecordingAgent agent;
    DeviceHooks hooks;
    // Declared after `agent` and `hooks`, so the objects it refers to are already constructed when
    // it is built.
    SiteChecks checks{agent, hooks};
    std::vector<std::pair<QString, Json>> posts;
    // When set, every post throws an AgentApiLikeError with this text.
    std::optional<QString> postFailure;
    bool online = true;
    int relayCloses = 0;
};

} // namespace

TEST_F(SiteChecksTest, KioskLogGrowthRotationAndLimits)
{
    const QString log = dir() + QStringLiteral("/kiosk.log");
    write(log, "error: old line before watching\n");
    // The path is padded with spaces, so the check must trim it. The alert context still echoes
    // the raw, untrimmed value.
    const Json entry = {{"name", "Kiosk"}, {"logPath", " " + log.toStdString() + " "}};
    EXPECT_TRUE(check(entry).is_null()); // first sight: read from the end

    // Of the three new lines, "an Error here" and "FATAL: the last one" match the default pattern
    // and "all fine" does not. That gives a count of 2, and the body is the last matching line,
    // which shows case is ignored.
    write(log, "all fine\nan Error here\nFATAL: the last one\n");
    const Json alert = check(entry);
    EXPECT_EQ(posts.back().first, "/agent/alert");
    EXPECT_EQ(alert.dump(),
              Json({{"deviceId", "DEV-9"},
                    {"token", "TOK-9"},
                    {"type", "kiosk_log"},
                    {"title", "키오스크 오류 감지: Kiosk"},
                    {"body", "FATAL: the last one"},
                    {"context", {{"name", "Kiosk"}, {"count", 2}, {"logPath", " " + log.toStdString() + " "}}}})
                  .dump());
    // Each successful alert is also written to the agent's history at warn level.
    EXPECT_EQ(agent.entries.last().message, u"알림 보고: 키오스크 오류 감지: Kiosk");
    EXPECT_EQ(agent.entries.last().level, u"warn");
    EXPECT_TRUE(check(entry).is_null()); // each line is reported once

    // Rotated to a shorter file: read from its start. A long line is cut to 300 characters.
    write(log, "exception after rotation\n", QIODevice::Truncate);
    // The truncated file is now shorter than the remembered read position, so it is read again
    // from its start.
    EXPECT_EQ(check(entry)["body"], "exception after rotation");
    write(log, "exception " + QByteArray(400, 'x') + "\n");
    // The line is "exception " plus 400 x's, 410 characters in all, and is cut to 300: 10
    // characters of prefix plus 290 x's.
    EXPECT_EQ(memberText(check(entry), "body"), QStringLiteral("exception ") + QString(290, u'x'));

    // A custom pattern; an unclosed bracket falls back to the default one.
    write(log, "Timeout talking to sensor\nerror but not wanted\n");
    // The custom pattern "timeout" replaces the default. "Timeout talking to sensor" matches
    // regardless of case, while "error but not wanted" is not counted, so the count is 1.
    EXPECT_EQ(check({{"logPath", log.toStdString()}, {"errorPattern", "timeout"}})["context"]["count"], 1);
    write(log, "boom exception\n");
    // "[unclosed" is not a valid pattern, so the default pattern applies and "boom exception"
    // still counts.
    const Json fallback = check({{"logPath", log.toStdString()}, {"errorPattern", "[unclosed"}});
    EXPECT_EQ(fallback["title"], "키오스크 오류 감지: " + log.toStdString()); // no name: the file
    EXPECT_EQ(fallback["context"]["count"], 1);

    // A gigantic append is not read whole: only the newest bytes, with the skipped amount told.
    write(log, "error in the skipped part\n" + QByteArray(3 << 20, '.') + "\nfatal near the end\n");
    const Json capped = check(entry);
    EXPECT_EQ(capped["context"]["count"], 1);
    EXPECT_EQ(capped["body"], "fatal near the end");
    EXPECT_GT(capped["context"]["skippedBytes"].get<qint64>(), 2 << 20);
}

TEST_F(SiteChecksTest, KioskLogWildcardPicksTheNewestFile)
{
    const QString folder = dir() + QStringLiteral("/logs");
    QDir().mkpath(folder);
    // Two files match app-*.log. other.txt does not match and must never be chosen, even when it
    // is the newest.
    const QString older = folder + QStringLiteral("/app-1.log"), newer = folder + QStringLiteral("/app-2.log");
    write(older, "");
    write(newer, "");
    write(folder + QStringLiteral("/other.txt"), "");
    // app-1 is made a minute older. other.txt is made a minute newer than everything, to show that
    // the pattern filters before the age comparison.
    touch(older, -60);
    touch(folder + QStringLiteral("/other.txt"), 60);
    const Json entry = {{"name", "App"}, {"logPath", (folder + QStringLiteral("/app-*.log")).toStdString()}};
    EXPECT_TRUE(check(entry).is_null());
    // Writing moves the file's modification time to now, so app-1 is back-dated again to keep
    // app-2 the newest. Only app-2's line is reported.
    write(older, "error in the older file\n");
    touch(older, -60);
    write(newer, "fatal in the newer file\n");
    EXPECT_EQ(check(entry)["body"], "fatal in the newer file");

    // A newer file is read from its end when first seen.
    const QString newest = folder + QStringLiteral("/app-3.log");
    write(newest, "error written before it was seen\n");
    // Dated 30 s ahead so app-3 is clearly the newest. Its existing line predates the first sight
    // and is skipped.
    touch(newest, 30);
    EXPECT_TRUE(check(entry).is_null());
    write(newest, "error after\n");
    // The write just above reset the time to now, so the file is pushed ahead again to stay
    // newest.
    touch(newest, 30);
    EXPECT_EQ(check(entry)["body"], "error after");

    // A plain folder means its newest file.
    EXPECT_TRUE(check({{"logPath", folder.toStdString()}}).is_null());
}

TEST_F(SiteChecksTest, KioskLogThatIsNotARegularFileNeverBlocks)
{
    const QString fifo = dir() + QStringLiteral("/pipe.log");
    // Opening a FIFO for reading without a writer would wait, so this path tests that the check
    // does not block.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString empty = dir() + QStringLiteral("/empty");
    QDir().mkpath(empty);
    const QString unreadable = dir() + QStringLiteral("/secret.log");
    write(unreadable, "error\n");
    // Clearing every permission makes the file unreadable for an ordinary user.
    QFile(unreadable).setPermissions({});
    QElapsedTimer timer;
    timer.start();
    // The paths cover a pipe, an endless device, an empty folder, a wildcard with no match, a
    // missing folder, an unreadable file and an empty path. Each is checked twice, so the
    // first-sight path and the later path both return without posting.
    for (const QString& path : {fifo, QStringLiteral("/dev/zero"), empty, empty + QStringLiteral("/*.log"),
                                QStringLiteral("/nonexistent/*.log"), unreadable, QString()}) {
        EXPECT_TRUE(check({{"logPath", path.toStdString()}}).is_null()) << path.toStdString();
        EXPECT_TRUE(check({{"logPath", path.toStdString()}}).is_null()) << path.toStdString();
    }
    // All fourteen checks must finish within two seconds in total, which they could not if any one
    // of them waited on input.
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST_F(SiteChecksTest, DiskAlertsOncePerLowPeriod)
{
    FreeSpacePlatform platform;
    // 9 is low and alerts. 8 is still the same low period, so nothing is posted. 10 counts as
    // recovered. 9.4 starts a new low period and alerts again, which makes two posts.
    platform.free = {9, 8, 10, 9.4};
    for (int i = 0; i < 4; ++i)
        test::run(checks.checkDisk());
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].second["type"], "resource");
    EXPECT_EQ(posts[0].second["title"], "디스크 공간 부족");
    // The body rounds the value to a whole percent, while the context keeps the raw reading, as
    // the 9.4 case shows.
    EXPECT_EQ(posts[0].second["body"], "남은 디스크 공간이 약 9% 입니다.");
    EXPECT_EQ(posts[0].second["context"].dump(), R"({"freePercent":9})");
    EXPECT_EQ(posts[1].second["context"].dump(), R"({"freePercent":9.4})");
    // A nullopt reading leaves the low-period state unchanged, so the flag from the 9.4 alert
    // remains set.
    test::run(checks.checkDisk()); // unknown: nothing changes
    EXPECT_TRUE(checks.lowDiskAlerted());
}

TEST_F(SiteChecksTest, DiskOnMacReadsDf)
{
    FakeCommands fakes;
    MacPlatform mac;
    overridePlatform(&mac);
    // Each call queues one answer of the faked df whose Capacity column is the given used
    // percentage.
    auto df = [&fakes](const char* capacity) {
        fakes.add("df", QByteArray("Filesystem 1024-blocks Used Available Capacity iused ifree %iused Mounted on\n"
                                   "/dev/disk3s1s1 482797652 420436236 44366160 ") +
                            capacity + " 404167 443661600 0% /\n");
    };
    // Used 91% means 9% free and an alert. 92% is still low. 89% leaves 11% free, which is
    // recovered. 91% alerts again. That makes two posts, the same pattern as on Linux.
    for (const char* capacity : {"91%", "92%", "89%", "91%"}) {
        df(capacity);
        test::run(checks.checkDisk());
    }
    // A df that exits with status 1 gives an unknown reading, which neither alerts nor resets
    // anything.
    fakes.add("df", "", 1);
    test::run(checks.checkDisk());
    overridePlatform(nullptr);
    ASSERT_EQ(posts.size(), 2u);
    EXPECT_EQ(posts[0].second["body"], "남은 디스크 공간이 약 9% 입니다.");
    EXPECT_EQ(fakes.calls("df").first(), (QStringList{"-k", "/"}));
}

TEST_F(SiteChecksTest, AlertsOfAnUnpairedAgentOrAnUnreachableServer)
{
    // A connectivity failure is swallowed without a history entry.
    postFailure = QStringLiteral("SocketException: Connection refused");
    test::run(checks.reportAlert("resource", "t", "b", Json::object()));
    EXPECT_TRUE(agent.entries.isEmpty()); // connectivity failures are not logged
    // Any other failure is logged at error level with its text.
    postFailure = QStringLiteral("HTTP 500");
    test::run(checks.reportAlert("resource", "t", "b", Json::object()));
    EXPECT_EQ(agent.messages(), QStringList{"알림 보고 실패: HTTP 500"});
    EXPECT_EQ(agent.entries.last().level, u"error");
    // With no token nothing is posted at all. The count stays at the two failed attempts, which
    // the hook recorded before throwing.
    agent.record->token.clear();
    test::run(checks.reportAlert("resource", "t", "b", Json::object()));
    EXPECT_EQ(posts.size(), 2u);
}

TEST_F(SiteChecksTest, InternetReachabilityFlipsThroughLoopbackTargets)
{
    QTcpServer listener;
    // Port 0 picks a free port. Connecting to this listener succeeds, so it serves as the
    // reachable target.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const QString reachable = QStringLiteral("127.0.0.1:%1").arg(listener.serverPort());
    // With an internal server configured and no fixed mode, the mode follows reachability.
    agent.record->internalApiUrlSet = true;
    // Both comma-separated targets refuse connections, so the agent goes offline, logs the
    // internal mode at info level and closes the relay once.
    agent.record->reachabilityTargets =
        QString::fromUtf8(test::closedLoopbackTarget()) + u',' + QString::fromUtf8(test::closedLoopbackTarget());
    test::run(checks.refreshInternet());
    EXPECT_FALSE(online);
    EXPECT_EQ(agent.messages(), QStringList{"인터넷 끊김 — 내부(폐쇄망) 모드(기본)"});
    EXPECT_EQ(agent.entries.last().level, u"info");
    EXPECT_EQ(relayCloses, 1);
    test::run(checks.refreshInternet()); // no change, nothing logged
    EXPECT_EQ(agent.entries.size(), 1);

    // The second target answers.
    agent.record->reachabilityTargets = QString::fromUtf8(test::closedLoopbackTarget()) + u' ' + reachable;
    test::run(checks.refreshInternet());
    EXPECT_TRUE(online);
    EXPECT_EQ(agent.entries.last().message, u"인터넷 연결 — 외부 모드(기본)");
    EXPECT_EQ(agent.entries.last().level, u"ok");
    EXPECT_EQ(relayCloses, 2);

    // A mode fixed in the configuration does not follow the internet.
    agent.record->remoteModeSet = true;
    agent.record->reachabilityTargets = QString::fromUtf8(test::closedLoopbackTarget());
    test::run(checks.refreshInternet());
    EXPECT_FALSE(online);
    EXPECT_EQ(agent.entries.size(), 2);
    EXPECT_EQ(relayCloses, 2);

    // Nor does an agent without a configured internal server: it stays with the external one.
    agent.record->remoteModeSet = false;
    // Without an internal server, coming online changes nothing visible either: no history entry
    // and no relay close.
    agent.record->internalApiUrlSet = false;
    agent.record->reachabilityTargets = reachable;
    test::run(checks.refreshInternet());
    EXPECT_TRUE(online);
    EXPECT_EQ(agent.entries.size(), 2);
    EXPECT_EQ(relayCloses, 2);
}

TEST_F(SiteChecksTest, RegistrationOfExecutablesLaunchersAndBundles)
{
    Watchdog watchdog(agent, hooks);
    // Returns the error text of a failed registration, or an empty string when registration
    // succeeded.
    auto failure = [&watchdog](const QString& path) {
        try {
            test::run(watchdog.addWatchedFromPath(path));
            return QString();
        } catch (const AgentError& error) {
            return error.text();
        }
    };
    // A path made only of spaces is empty once trimmed.
    EXPECT_EQ(failure(QStringLiteral("  ")), u"Bad state: 경로가 비어 있습니다.");
    // A trailing slash leaves no final component to take the program name from.
    EXPECT_EQ(failure(QStringLiteral("/opt/kiosk/")), u"Bad state: 프로그램 이름을 확인할 수 없습니다.");

    // The path is trimmed and the name is its last component.
    EXPECT_EQ(test::run(watchdog.addWatchedFromPath(QStringLiteral(" /opt/kiosk/Player "))), u"Player");
    const QString desktop = dir() + QStringLiteral("/kiosk.desktop");
    // The Exec line's quoted path keeps its space, "--full" becomes an argument and the field code
    // %U is dropped. The name comes from the executable, not from Name=.
    write(desktop, "[Desktop Entry]\nType=Application\nName=Kiosk\nExec=\"/opt/my kiosk/player\" --full %U\n");
    EXPECT_EQ(test::run(watchdog.addWatchedFromPath(desktop)), u"player"); // same program, other case
    // A desktop entry without an Exec line gives no program.
    write(dir() + QStringLiteral("/broken.desktop"), "[Desktop Entry]\nName=No program\n");
    EXPECT_EQ(failure(dir() + QStringLiteral("/broken.desktop")), u"Bad state: 프로그램 이름을 확인할 수 없습니다.");
    // Only one entry remains: registering "player" replaced the earlier "Player" entry, which
    // differed only in case, and took its path and arguments.
    EXPECT_EQ(watchdog.watchedEntries().dump(),
              R"([{"name":"player","path":"/opt/my kiosk/player","args":["--full"],"autoStart":true}])");
    // The view form adds the running state and omits the arguments.
    EXPECT_EQ(watchdog.watchedView().dump(),
              R"([{"name":"player","path":"/opt/my kiosk/player","running":false,"autoStart":true}])");

    // macOS bundles: the executable named in the bundle's Info, or the bundle's own name.
    FakeCommands fakes;
    MacPlatform mac;
    overridePlatform(&mac);
    // The faked `defaults` names the executable, so the path becomes Contents/MacOS/FooBin.
    fakes.add("defaults", "FooBin\n");
    EXPECT_EQ(test::run(watchdog.addWatchedFromPath(QStringLiteral("/Applications/Foo.app"))), u"FooBin");
    // When `defaults` exits with status 1, the bundle's name without ".app" is used instead.
    fakes.add("defaults", "", 1);
    EXPECT_EQ(test::run(watchdog.addWatchedFromPath(QStringLiteral("/Applications/Bar.app"))), u"Bar");
    overridePlatform(nullptr);
    EXPECT_EQ(fakes.calls("defaults").first(),
              (QStringList{"read", "/Applications/Foo.app/Contents/Info", "CFBundleExecutable"}));
    EXPECT_EQ(watchdog.watchedEntries()[1]["path"], "/Applications/Foo.app/Contents/MacOS/FooBin");
    EXPECT_EQ(watchdog.watchedEntries()[2]["path"], "/Applications/Bar.app/Contents/MacOS/Bar");
    // Four registrations succeeded (Player, player, FooBin, Bar), and each one logged a line.
    EXPECT_EQ(agent.messages().filter(QStringLiteral("감시 등록: ")).size(), 4);

    // An agent whose record was never loaded refuses any registration.
    RecordingAgent unloaded;
    Watchdog early(unloaded, hooks);
    try {
        test::run(early.addWatchedFromPath(QStringLiteral("/bin/x")));
        ADD_FAILURE();
    } catch (const AgentError& error) {
        EXPECT_EQ(error.text(), u"Bad state: 설정이 아직 로드되지 않았습니다.");
    }
}

TEST_F(SiteChecksTest, MacProcessLookupsRunPgrepPkillAndKill)
{
    FakeCommands fakes;
    MacPlatform mac;
    overridePlatform(&mac);
    agent.record->watchFile = dir() + QStringLiteral("/cms_agent_watch.json");
    // The stored name and path contain a dot, parentheses and a space, which must be escaped
    // before they are passed to pkill and pgrep as patterns.
    write(agent.record->watchFile,
          R"x({"watched":[{"name":"Kiosk.app (1)","path":"/Apps/Kiosk (1).app/Contents/MacOS/k"}]})x");
    // Created after the file is written, so the Watchdog starts with this entry.
    Watchdog watchdog(agent, hooks);
    // pkill finds nothing, the path lookup finds pid 4242 and kill ends it.
    fakes.add("pkill", "", 1);
    fakes.add("pgrep", "4242\n");
    fakes.add("kill", "");
    // The name is given in a different case. It still finds the stored entry, whose path is used,
    // and the answer echoes the name as it was asked.
    const Json answer = test::run(watchdog.restartWatched(QStringLiteral("kiosk.APP (1)")));
    overridePlatform(nullptr);
    EXPECT_EQ(answer.dump(), R"x({"name":"kiosk.APP (1)","restarted":true,"killed":true})x");
    // pkill gets the asked name as an exact pattern with its metacharacters backslash-escaped.
    EXPECT_EQ(fakes.calls("pkill").first(), (QStringList{"-9", "-x", "kiosk\\.APP \\(1\\)"}));
    // pgrep gets the stored path, escaped the same way, and matches it against full command lines.
    EXPECT_EQ(fakes.calls("pgrep").first(), (QStringList{"-f", "/Apps/Kiosk \\(1\\)\\.app/Contents/MacOS/k"}));
    EXPECT_EQ(fakes.calls("kill").first(), (QStringList{"-9", "4242"}));
}
