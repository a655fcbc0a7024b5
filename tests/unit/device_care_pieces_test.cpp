// The pure pieces of device care: back-off, tool output, launcher files, log matching, settings.
#include "device/kiosk_log.h"
#include "device/reachability.h"
#include "device/watch_list.h"
#include "device/watchdog.h"
#include "platform/linux/launcher_command.h"
#include "platform/linux/linux_processes.h"
#include "platform/macos/mac_processes.h"
#include "test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;

TEST(DeviceCarePieces, RestartBackOff)
{
    // Back-off is 90 s for 0 or 1 attempts and doubles with each further attempt, capped at 1440
    // s: 2 gives 180, 4 gives 720, and from 5 on it stays 1440.
    const std::pair<int, int> cases[] = {{0, 90},  {1, 90},   {2, 180},  {3, 360},
                                         {4, 720}, {5, 1440}, {6, 1440}, {100, 1440}};
    for (const auto& [attempts, seconds] : cases)
        EXPECT_EQ(restartBackOff(attempts).count(), seconds) << attempts;
}

TEST(DeviceCarePieces, ToolOutputs)
{
    // Only the first line of pgrep output is read as the pid. Non-numeric output gives -1.
    EXPECT_EQ(parsePgrepPid("  4242\n4243\n"), 4242);
    EXPECT_EQ(parsePgrepPid("not a pid\n"), -1);

    // Free percent is 100 minus the used share in the Capacity column: 91% gives 9 and 11% gives
    // 89. No data row, no Capacity column, or a non-numeric percentage gives no value.
    const std::pair<const char*, std::optional<double>> df[] = {
        {"Filesystem   1024-blocks      Used Available Capacity iused     ifree %iused  Mounted on\n"
         "/dev/disk3s1s1 482797652 420436236  44366160    91%  404167 443661600    0%   /\n",
         9},
        {"Filesystem 1024-blocks Used Available Capacity Mounted on\n/dev/disk1 100 11 89 11% /\n", 89},
        {"Filesystem\n", std::nullopt},
        {"Filesystem 1024-blocks\n/dev/disk1 100 11 89 n/a /\n", std::nullopt},
        {"Filesystem Capacity\n/dev/disk1 x% /\n", std::nullopt},
    };
    for (const auto& [output, free] : df)
        EXPECT_EQ(parseDfFreePercent(QString::fromUtf8(output)), free) << output;

    // Every regex metacharacter, the backslash included, gets a backslash in front. Spaces and
    // slashes stay as they are.
    EXPECT_EQ(escapeRegex(QStringLiteral("/Apps/K (1).app/a.b*c$[x]{2}|^+?\\")),
              QStringLiteral("/Apps/K \\(1\\)\\.app/a\\.b\\*c\\$\\[x\\]\\{2\\}\\|\\^\\+\\?\\\\"));
}

TEST(DeviceCarePieces, ProcStatAndDiskBlocks)
{
    // The name runs to the last closing parenthesis, so a name containing ')' still parses. A line
    // without parentheses gives nothing.
    const std::optional<ProcStat> stat = parseProcStat("123 (odd) name)) S 1 123 123 0");
    ASSERT_TRUE(stat);
    EXPECT_EQ(stat->name, "odd) name)");
    EXPECT_EQ(stat->state, 'S');
    EXPECT_FALSE(parseProcStat("123 odd"));
    // df rounds the used share up: 90.5 % used is shown as 91 %, so 9 % free.
    EXPECT_EQ(freePercentFromBlocks(1000, 95, 95), 9);
    EXPECT_EQ(freePercentFromBlocks(1000, 500, 450), 47); // reserved blocks count as used
    // Zero blocks reads as fully free rather than dividing by zero.
    EXPECT_EQ(freePercentFromBlocks(0, 0, 0), 100);
}

TEST(DeviceCarePieces, DesktopEntryExec)
{
    // Only Exec in the [Desktop Entry] group counts, so other groups and TryExec are skipped. %U
    // and %f are dropped, %% becomes %, quotes and backslash escapes are undone, and \s splits
    // like a space.
    const std::pair<const char*, std::optional<QStringList>> cases[] = {
        {"[Desktop Entry]\nName=Kiosk\nExec=/opt/kiosk/run --full %U\n", QStringList{"/opt/kiosk/run", "--full"}},
        {"[Desktop Entry]\nExec = \"/opt/my app/run\" \"a \\\"b\\\"\" --file=%f 100%%\n",
         QStringList{"/opt/my app/run", "a \"b\"", "--file=", "100%"}},
        {"[Other]\nExec=/bin/wrong\n[Desktop Entry]\nTryExec=/bin/x\nExec=kiosk\\sapp\n", QStringList{"kiosk", "app"}},
        {"[Desktop Entry]\nName=No exec\n", std::nullopt},
        {"[Desktop Action new]\nExec=/bin/action\n", std::nullopt},
    };
    for (const auto& [file, expected] : cases)
        EXPECT_EQ(parseDesktopExec(QString::fromUtf8(file)), expected) << file;
}

TEST(DeviceCarePieces, LauncherWrappersAreTakenOffOrNamed)
{
    struct Case {
        QStringList exec;
        QStringList command;
        QStringList environment;
        QString wrapper;
    };
    const QStringList app{"/opt/kiosk/app", "--kiosk"};
    // Shell and env wrappers are unwrapped when the inner command is plain: a leading exec,
    // quoting, VAR=value assignments and a trailing $0 word fold into command and environment.
    // Scripts, cd, variables, exec -a, env -i, interpreters, flatpak and nohup instead name the
    // wrapper by its base name.
    const Case cases[] = {
        {{"/opt/kiosk/app", "--kiosk"}, app, {}, ""},
        {{"sh", "-c", "exec /opt/kiosk/app --kiosk"}, app, {}, ""},
        {{"/bin/bash", "-lc", "exec '/opt/kiosk/app' \"--kiosk\""}, app, {}, ""},
        {{"dash", "-c", "/opt/kiosk/app --kiosk", "dash"}, app, {}, ""},
        {{"sh", "-c", "LANG=C exec /opt/kiosk/app --kiosk"}, app, {"LANG=C"}, ""},
        {{"env", "A=1", "B=x y", "/opt/kiosk/app", "--kiosk"}, app, {"A=1", "B=x y"}, ""},
        {{"/usr/bin/env", "/opt/kiosk/app", "--kiosk"}, app, {}, ""},
        {{"env", "A=1", "sh", "-c", "exec env B=2 /opt/kiosk/app --kiosk"}, app, {"A=1", "B=2"}, ""},
        {{"env", "-i", "/opt/kiosk/app"}, {}, {}, "env"},
        {{"sh", "/opt/kiosk/start.sh"}, {}, {}, "sh"},
        {{"sh", "-c", "cd /opt/kiosk && exec ./app"}, {}, {}, "sh"},
        {{"sh", "-c", "exec /opt/kiosk/app \"$HOME\""}, {}, {}, "sh"},
        {{"sh", "-c", "exec -a kiosk /opt/kiosk/app"}, {}, {}, "sh"},
        {{"bash", "-c"}, {}, {}, "bash"},
        {{"python3", "/opt/kiosk/app.py"}, {}, {}, "python3"},
        {{"sh", "-c", "exec python3.11 /opt/kiosk/app.py"}, {}, {}, "python3.11"},
        {{"/usr/bin/flatpak", "run", "org.example.Kiosk"}, {}, {}, "flatpak"},
        {{"nohup", "/opt/kiosk/app"}, {}, {}, "nohup"},
    };
    for (const Case& c : cases) {
        const LauncherCommand resolved = resolveLauncherCommand(c.exec);
        EXPECT_EQ(resolved.wrapper, c.wrapper) << c.exec.join(u'|').toStdString();
        // Command and environment are compared only when no wrapper was named.
        if (c.wrapper.isEmpty()) {
            EXPECT_EQ(resolved.command, c.command) << c.exec.join(u'|').toStdString();
            EXPECT_EQ(resolved.environment, c.environment) << c.exec.join(u'|').toStdString();
        }
    }
}

TEST(DeviceCarePieces, ReachabilityTargets)
{
    const QList<HostPort> defaults{{"1.1.1.1", 443}, {"8.8.8.8", 53}};
    // Empty input, or input with no valid host:port, gives the two defaults. An empty host, port 0
    // and ports above 65535 are rejected.
    EXPECT_EQ(parseReachabilityTargets(""), defaults);
    EXPECT_EQ(parseReachabilityTargets("nonsense, :80, host:0, host:70000"), defaults);
    // Entries split on commas or spaces, and the brackets around an IPv6 host are removed.
    EXPECT_EQ(parseReachabilityTargets("127.0.0.1:9, [::1]:443 localhost:80"),
              (QList<HostPort>{{"127.0.0.1", 9}, {"::1", 443}, {"localhost", 80}}));
}

TEST(DeviceCarePieces, LogLinesAndPatterns)
{
    // An empty pattern falls back to the default, which matches "Error" and "FATAL" regardless of
    // case. Lines are trimmed, and invalid UTF-8 becomes U+FFFD in the last matched line.
    const LogMatches matches = matchLines("ok\n  Error one  \n\nfine\nFATAL: two\xff\n", errorPattern(""));
    EXPECT_EQ(matches.count, 2);
    EXPECT_EQ(matches.lastLine, QStringLiteral("FATAL: two\uFFFD"));
    // An unclosed bracket does not compile: the default pattern is used.
    EXPECT_EQ(matchLines("[x] exception\nplain [\n", errorPattern("[unclosed")).count, 1);
    // A custom pattern is trimmed, matched regardless of case, and replaces the default, so
    // "error" no longer counts.
    EXPECT_EQ(matchLines("Timeout here\nerror\n", errorPattern(" timeout ")).count, 1);
}

TEST(DeviceCarePieces, WatchFileReading)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("cms_agent_watch.json");
    auto write = [&file](const QByteArray& content) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    };
    // Unparsable JSON, a non-object document or a non-array watched member read as no entries.
    // Inside the array only objects count, so the last case keeps two.
    const std::pair<QByteArray, int> cases[] = {
        {"garbage{", 0},
        {"[1,2]", 0},
        {R"({"watched": "x"})", 0},
        {R"({"watched": [1, "a", null, {"name": 5, "args": "x", "autoStart": "false"}, {}]})", 2},
    };
    for (const auto& [content, count] : cases) {
        write(content);
        EXPECT_EQ(watchedEntries(readWatchFile(file)).size(), static_cast<size_t>(count)) << content.toStdString();
    }
    // This first kept entry has a numeric name, read back as text, and a non-array args, read as
    // empty.
    const Json odd = watchedEntries(readWatchFile(file)).at(0);
    EXPECT_EQ(entryName(odd), "5");
    EXPECT_TRUE(entryArgs(odd).isEmpty());
    EXPECT_TRUE(entryAutoStart(odd)); // only the literal false switches it off
    EXPECT_FALSE(entryAutoStart(Json{{"autoStart", false}}));

    // A rewrite keeps unknown members of the document and of every entry, compact.
    write(R"({"version": 2, "watched": [{"name": "a", "logPath": "/l", "extra": {"k": 1}}]})");
    Json entries = watchedEntries(readWatchFile(file));
    entries.push_back({{"name", "b"}});
    // The rewrite takes the document as read plus the new entry list.
    writeWatchFile(file, readWatchFile(file), entries);
    QFile back(file);
    ASSERT_TRUE(back.open(QIODevice::ReadOnly));
    EXPECT_EQ(back.readAll(), R"({"version":2,"watched":[{"name":"a","logPath":"/l","extra":{"k":1}},{"name":"b"}]})");
    // The written file must not be readable by group or others.
    EXPECT_EQ(back.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);

    // A file too large to be a watch list reads as empty and is never overwritten.
    write(QByteArray(R"({"watched": [], "pad": ")") + QByteArray(kMaxWatchFileBytes, 'x') + "\"}");
    EXPECT_TRUE(watchedEntries(readWatchFile(file)).empty());
    EXPECT_THROW(writeWatchFile(file, Json::object(), Json::array()), std::exception);
    EXPECT_GT(QFileInfo(file).size(), kMaxWatchFileBytes);
}
