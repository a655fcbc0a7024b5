// The Linux installer of update packages, the real script behind the agent's real hand-over, killed
// at every step: the installed copy is always the old tree or the new one, whole, nothing is left
// beside it, and the agent is started from it either way.
#include "platform/update_scripts.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

const QString kInstaller = QStringLiteral(LUMIVO_SOURCE_DIR "/tools/release/install_linux.sh");

bool writeFile(const QString& path, const QByteArray& content, QFile::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(content);
    file.close();
    return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | extra);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class LinuxInstaller : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        // The tools the installer runs, each counting its call and, at the chosen one, killing the
        // installer (the leader of its process group) just before or just after doing its work.
        for (const char* tool : {"cp", "mv", "rm", "perl", "mkdir", "find", "uname"}) {
            const QString real = QStandardPaths::findExecutable(QString::fromLatin1(tool));
            ASSERT_FALSE(real.isEmpty()) << tool;
            const QByteArray script = "#!/bin/bash\n"
                                      "n=$(( $(cat \"$KILL_COUNTER\") + 1 )); echo \"$n\" > \"$KILL_COUNTER\"\n"
                                      "read -r _ _ _ _ group _ < /proc/$$/stat\n"
                                      "hit() { [ \"$n\" = \"$KILL_AT\" ] && kill -KILL \"$group\"; }\n"
                                      "[ \"$KILL_WHEN\" = before ] && hit\n" +
                                      QByteArray(tool == QByteArrayView("uname") ? "[ -n \"$NO_EXCHANGE\" ] && "
                                                                                   "{ echo unknown; exit 0; }\n"
                                                                                 : "") +
                                      "\"" + real.toUtf8() + "\" \"$@\"; status=$?\n"
                                      "[ \"$KILL_WHEN\" = after ] && hit\n"
                                      "exit $status\n";
            ASSERT_TRUE(writeFile(fakes() + u'/' + QString::fromLatin1(tool), script, QFile::ExeOwner));
        }
    }

    QString path(const QString& relative) const { return root.filePath(relative); }
    QString prefix() const { return path(QStringLiteral("agent prefix")); }
    QString package() const { return path(QStringLiteral("package/lumivo-remote-agent-1.2.6")); }
    QString fakes() const { return path(QStringLiteral("fakes")); }
    QString starts() const { return path(QStringLiteral("starts")); }

    static QByteArray agentScript(const char* version, const QString& startsFile)
    {
        return "#!/bin/sh\necho \"" + QByteArray(version) + " $*\" >> '" + QFile::encodeName(startsFile) + "'\n";
    }

    // The installed 1.2.5 with a file of the site's own, and the unpacked 1.2.6 package.
    void lay()
    {
        QDir(prefix()).removeRecursively();
        QDir(path(QStringLiteral("package"))).removeRecursively();
        QFile::remove(starts());
        ASSERT_TRUE(writeFile(prefix() + "/bin/lumivo-remote-agent", agentScript("1.2.5", starts()), QFile::ExeOwner));
        ASSERT_TRUE(writeFile(prefix() + "/lib/liblumivo.so", "old library"));
        ASSERT_TRUE(writeFile(prefix() + "/share/lumivo/strings", "old strings"));
        ASSERT_TRUE(writeFile(prefix() + "/site-notes.txt", "kept"));
        ASSERT_TRUE(writeFile(package() + "/bin/lumivo-remote-agent", agentScript("1.2.6", starts()), QFile::ExeOwner));
        ASSERT_TRUE(writeFile(package() + "/lib/liblumivo.so", "new library"));
        ASSERT_TRUE(writeFile(package() + "/lib/libextra.so", "new extra"));
        ASSERT_TRUE(QFile::copy(kInstaller, package() + "/install_linux.sh"));
    }

    // Runs the agent's hand-over as the agent would, with the kill set up; returns when it ends.
    void handOver(int killAt, const char* when, bool noExchange)
    {
        ASSERT_TRUE(writeFile(path(QStringLiteral("counter")), "0"));
        // A process id that has ended: the installer need not wait for an agent.
        QProcess ended;
        ended.start(QStringLiteral("true"));
        ASSERT_TRUE(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        ASSERT_TRUE(ended.waitForFinished());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("PATH"), fakes() + u':' + environment.value(QStringLiteral("PATH")));
        environment.insert(QStringLiteral("HOME"), path(QStringLiteral("home")));
        environment.insert(QStringLiteral("XDG_STATE_HOME"), path(QStringLiteral("state")));
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        environment.insert(QStringLiteral("KILL_COUNTER"), path(QStringLiteral("counter")));
        environment.insert(QStringLiteral("KILL_AT"), QString::number(killAt));
        environment.insert(QStringLiteral("KILL_WHEN"), QString::fromLatin1(when));
        if (noExchange)
            environment.insert(QStringLiteral("NO_EXCHANGE"), QStringLiteral("1"));
        QProcess handover;
        handover.setProcessEnvironment(environment);
        handover.start(QStringLiteral("/bin/bash"),
                       {QStringLiteral("-c"),
                        linuxHandoverScript(package() + "/install_linux.sh", prefix(), endedPid)});
        ASSERT_TRUE(handover.waitForFinished(60000));
    }

    int calls() const { return readFile(path(QStringLiteral("counter"))).trimmed().toInt(); }

    // The installed copy is one whole version, the site's file is still there, nothing is left
    // beside it, and the agent was started from it (at least once, never from the other tree).
    void expectWholeAndStarted(const QString& step)
    {
        SCOPED_TRACE(step.toStdString());
        const QByteArray agent = readFile(prefix() + "/bin/lumivo-remote-agent");
        const bool isNew = agent.contains("1.2.6");
        ++(isNew ? endedNew : endedOld);
        ASSERT_TRUE(isNew || agent.contains("1.2.5")) << agent.toStdString();
        EXPECT_EQ(readFile(prefix() + "/lib/liblumivo.so"), isNew ? "new library" : "old library");
        EXPECT_EQ(QFile::exists(prefix() + "/lib/libextra.so"), isNew);
        EXPECT_EQ(readFile(prefix() + "/share/lumivo/strings"), "old strings");
        EXPECT_EQ(readFile(prefix() + "/site-notes.txt"), "kept");
        EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(u"lumivo-"),
                  QStringList()) << "left beside the installed copy";

        const QByteArray version = isNew ? "1.2.6 --autostart" : "1.2.5 --autostart";
        ASSERT_TRUE(test::waitUntil([&] { return readFile(starts()).endsWith('\n'); }, std::chrono::seconds(10)));
        for (const QByteArray& line : readFile(starts()).trimmed().split('\n'))
            EXPECT_EQ(line, version);
    }

    QTemporaryDir root;
    int endedOld = 0;
    int endedNew = 0;
};

} // namespace

TEST_F(LinuxInstaller, AnUninterruptedRunSwitchesToTheNewTreeAndStartsIt)
{
    for (const bool noExchange : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(lay());
        ASSERT_NO_FATAL_FAILURE(handOver(0, "never", noExchange));
        ASSERT_NO_FATAL_FAILURE(expectWholeAndStarted(noExchange ? "two renames" : "exchange"));
        EXPECT_EQ(readFile(prefix() + "/bin/lumivo-remote-agent"), agentScript("1.2.6", starts()));
        EXPECT_EQ(readFile(starts()), "1.2.6 --autostart\n");
    }
}

TEST_F(LinuxInstaller, KilledAtAnyStepLeavesOneWholeVersionThatRuns)
{
    for (const bool noExchange : {false, true}) {
        ASSERT_NO_FATAL_FAILURE(lay());
        ASSERT_NO_FATAL_FAILURE(handOver(0, "never", noExchange));
        const int steps = calls();
        ASSERT_GT(steps, 8);
        // Killed just before each call (the call, orphaned, still starts), and after the last: after
        // one call the state is the one before the next.
        for (int step = 1; step <= steps + 1; ++step) {
            const char* when = step <= steps ? "before" : "after";
            const int call = std::min(step, steps);
            ASSERT_NO_FATAL_FAILURE(lay());
            ASSERT_NO_FATAL_FAILURE(handOver(call, when, noExchange));
            ASSERT_NO_FATAL_FAILURE(expectWholeAndStarted(
                QStringLiteral("%1 call %2 of %3%4").arg(when).arg(call).arg(steps).arg(noExchange ? ", two renames" : "")));
        }
        // The kills did land on both sides of the switch.
        EXPECT_GT(endedOld, 3);
        EXPECT_GT(endedNew, 1);
        endedOld = endedNew = 0;
    }
}
