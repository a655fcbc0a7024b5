// A real agent installed in a temporary prefix updates itself: the reference server serves the
// manifest, the signed package and its signature; POST /update installs it; the old process ends,
// install_linux.sh replaces the tree and the new process answers as version 1.2.6. Refused
// packages leave the old agent running and its files untouched.
#include "base/json.h"
#include "raw_http.h"
#include "server_process.h"
#include "test_support.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>

extern bool g_privateNetwork;

using namespace lumivo;
using lumivo::test::waitUntil;

namespace {

constexpr quint16 kPort = 8765;
constexpr char kToken[] = "UPDATE-E2E";
const QString kVersion = QStringLiteral("1.2.6");

bool runTool(const QString& program, const QStringList& arguments, QString* output = nullptr,
             const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, arguments);
    const bool done =
        process.waitForFinished(120000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
    return done;
}

Json getJson(const QByteArray& target)
{
    const test::RawAnswer answer = test::rawHttp(kPort, test::httpRequest("GET", target), 2000);
    if (answer.status != 200)
        return Json();
    return Json::parse(answer.body.toStdString(), nullptr, false);
}

QString pingVersion()
{
    const Json ping = getJson("/ping");
    return ping.is_object() ? QString::fromStdString(ping.value("agentVersion", std::string())) : QString();
}

class SelfUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!g_privateNetwork)
            GTEST_SKIP() << "needs a private network namespace (root)";
        // The installed copy: the real agent, stamped 1.2.5 and trusting the test key.
        QString output;
        ASSERT_TRUE(runTool(QStringLiteral("cmake"),
                            {"--install", LUMIVO_BUILD_DIR, "--prefix", prefix(), "--component", "agent"}, &output))
            << output.toStdString();
        stamp(prefix(), QStringLiteral("1.2.5"));
        // The new version: the same tree stamped 1.2.6.
        ASSERT_TRUE(runTool(QStringLiteral("cp"), {"-a", prefix() + "/.", newTree.path()}, &output))
            << output.toStdString();
        stamp(newTree.path(), kVersion);

        QString error;
        ASSERT_TRUE(server.start({QStringLiteral("--update-dir"), served.path()}, error)) << error.toStdString();
        base = server.baseUrl() + QStringLiteral("/updates");
        home.writeLoopbackAgentConfig(
            "E2E", kToken,
            {{"CMS_AGENT_PORT", std::to_string(kPort)},
             {"CMS_AGENT_UPDATE_MANIFEST_URL", (base + "/lumivo_remote_agent_update.json").toStdString()}});
    }

    void TearDown() override
    {
        // Every agent started from the prefix, the old one and the one the installer started.
        QDirIterator proc(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (proc.hasNext()) {
            const QString dir = proc.next();
            bool isPid = false;
            const int pid = QFileInfo(dir).fileName().toInt(&isPid);
            if (isPid && QFile::symLinkTarget(dir + QStringLiteral("/exe")).startsWith(prefix() + u'/'))
                ::kill(pid, SIGKILL);
        }
        agent.kill();
        agent.waitForFinished(5000);
    }

    QString prefix() const { return installed.path() + QStringLiteral("/agent prefix"); }

    void stamp(const QString& tree, const QString& version)
    {
        const QString target = tree + QStringLiteral("/lib/liblumivo_build_stamp.so.1");
        QFile::remove(target);
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(LUMIVO_E2E_STAMPS "/") + version + "/liblumivo_build_stamp.so.1", target));
    }

    static QString packageName(const QString& version = kVersion)
    {
        return QStringLiteral("lumivo-remote-agent-%1-linux.zip").arg(version);
    }
    QString packagePath() const { return served.filePath(packageName()); }

    // Packs the new tree signed by `keyName` as release `version`.
    void pack(const QString& keyName, const QString& version = kVersion)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZIP_LEVEL"), QStringLiteral("1"));
        QString output;
        ASSERT_TRUE(runTool(QStringLiteral(LUMIVO_RELEASE_TOOLS "/pack-update.sh"),
                            {newTree.path(), version, QStringLiteral(LUMIVO_UPDATE_TEST_KEYS "/") + keyName + ".key",
                             base, served.path()},
                            &output, env))
            << output.toStdString();
    }

    // `launcher`: a command the agent runs under, given the prefix as its last argument.
    void startAgent(const QStringList& launcher = {})
    {
        if (launcher.isEmpty()) {
            agent.setProgram(prefix() + QStringLiteral("/bin/lumivo-remote-agent"));
        } else {
            agent.setProgram(launcher.first());
            agent.setArguments(launcher.mid(1) + QStringList{prefix()});
        }
        // Headless: the agent and the copy its installer starts need no display.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        agent.setProcessEnvironment(env);
        agent.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        agent.start();
        ASSERT_TRUE(agent.waitForStarted(10000));
        ASSERT_TRUE(waitUntil([] { return pingVersion() == u"1.2.5"; }, std::chrono::seconds(30)));
    }

    // Asks the agent to install the package of release `packageVersion` as version `requested`.
    test::RawAnswer postUpdate(const QString& packageVersion = kVersion, const QString& requested = kVersion)
    {
        const QByteArray body = QByteArray::fromStdString(
            Json{{"url", (base + "/" + packageName(packageVersion)).toStdString()}, {"version", requested.toStdString()}}
                .dump());
        return test::rawHttp(kPort, test::httpRequest("POST", "/update", body, {QByteArray("X-Token: ") + kToken}),
                             60000);
    }

    test::TempHome home;
    QTemporaryDir installed;
    QTemporaryDir newTree;
    QTemporaryDir served;
    mgmt_test::ServerProcess server;
    QString base;
    QProcess agent;
};

} // namespace

TEST_F(SelfUpdate, TheSignedPackageReplacesTheAgentAndTheNewVersionStarts)
{
    pack(QStringLiteral("release_test"));
    startAgent();

    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    const test::RawAnswer answer = postUpdate();
    ASSERT_EQ(answer.status, 200) << answer.body.toStdString();
    EXPECT_EQ(Json::parse(answer.body.toStdString()),
              Json::parse(R"({"ok":true,"result":{"ok":true,"action":"update","version":"1.2.6"}})"));
    const Json health = getJson("/health");
    if (health.is_object()) { // the old agent may already be gone
        EXPECT_EQ(health["update"]["updating"], true);
    }

    // The old process ends by itself, with success.
    ASSERT_TRUE(agent.waitForFinished(15000));
    EXPECT_EQ(agent.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(agent.exitCode(), 0);

    // The installer starts the new version from the same prefix.
    ASSERT_TRUE(waitUntil([] { return pingVersion() == u"1.2.6"; }, std::chrono::seconds(60)));
    std::printf("[ measure ] /update to the new version answering /ping: %lld ms\n",
                static_cast<long long>(sinceUpdate.elapsed()));
    EXPECT_EQ(getJson("/health")["agentVersion"], "1.2.6");
    EXPECT_EQ(getJson("/health")["update"]["updating"], false);
    QFile stampFile(prefix() + QStringLiteral("/lib/liblumivo_build_stamp.so.1"));
    QFile newStamp(QStringLiteral(LUMIVO_E2E_STAMPS "/1.2.6/liblumivo_build_stamp.so.1"));
    ASSERT_TRUE(stampFile.open(QIODevice::ReadOnly) && newStamp.open(QIODevice::ReadOnly));
    EXPECT_EQ(stampFile.readAll(), newStamp.readAll());
}

TEST_F(SelfUpdate, RefusedPackagesLeaveTheOldAgentRunning)
{
    startAgent();
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* error;
        QString packageVersion = kVersion;
        QString requested = kVersion;
    } cases[] = {
        {"tampered",
         [&] {
             pack(QStringLiteral("release_test"));
             QFile f(packagePath());
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(f.size() / 2);
             const char byte = f.peek(1).at(0);
             f.write(QByteArray(1, char(byte ^ 0x20)));
         },
         "update signature does not match the package"},
        {"other key", [&] { pack(QStringLiteral("other_test")); }, "update signed by another key"},
        {"no signature",
         [&] {
             pack(QStringLiteral("release_test"));
             QFile::remove(packagePath() + QStringLiteral(".minisig"));
         },
         "update signature missing"},
        // Signed by the right key, but an old release: asked for as a newer one, or as itself.
        {"old release asked for as newer", [&] { pack(QStringLiteral("release_test"), QStringLiteral("1.2.4")); },
         "update package is version 1.2.4, not the requested 9.9.9", QStringLiteral("1.2.4"), QStringLiteral("9.9.9")},
        {"rollback", [&] { pack(QStringLiteral("release_test"), QStringLiteral("1.2.4")); },
         "update package version 1.2.4 is not newer than the running 1.2.5", QStringLiteral("1.2.4"),
         QStringLiteral("1.2.4")},
    };
    QFile original(prefix() + QStringLiteral("/lib/liblumivo_build_stamp.so.1"));
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray originalStamp = original.readAll();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        const test::RawAnswer answer = postUpdate(c.packageVersion, c.requested);
        EXPECT_NE(answer.status, 200);
        EXPECT_TRUE(answer.body.contains(c.error)) << answer.body.toStdString();
        EXPECT_EQ(getJson("/health")["update"]["updating"], false);
    }
    test::spin(std::chrono::milliseconds(1500)); // past the 700 ms exit of a wrongly accepted update
    EXPECT_EQ(agent.state(), QProcess::Running);
    EXPECT_EQ(pingVersion(), "1.2.5");
    QFile after(prefix() + QStringLiteral("/lib/liblumivo_build_stamp.so.1"));
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), originalStamp);
}

// A copy the agent cannot write (a package installed by root; here its prefix mounted read-only,
// which binds root too) refuses at once, before any download, and says what to do instead. The old
// agent keeps running and nothing is handed over.
TEST_F(SelfUpdate, AnInstallTheAgentCannotWriteIsRefusedUpFront)
{
    // No package is served: an update that got as far as downloading would fail with HTTP 404.
    startAgent({QStringLiteral("unshare"), QStringLiteral("--mount"), QStringLiteral("--propagation"),
                QStringLiteral("private"), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                QStringLiteral("mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && "
                               "exec \"$1/bin/lumivo-remote-agent\""),
                QStringLiteral("sh")});
    const test::RawAnswer answer = postUpdate();
    EXPECT_EQ(answer.status, 500);
    const QString error = QString::fromStdString(Json::parse(answer.body.toStdString(), nullptr, false).value("error", ""));
    // In the agent's language: it names the folder and the package to install by hand.
    EXPECT_TRUE(error.startsWith(u"Bad state: ") && error.contains(prefix()) && error.contains(u".deb"))
        << error.toStdString();
    EXPECT_EQ(getJson("/health")["update"]["updating"], false);
    test::spin(std::chrono::milliseconds(1500)); // past the 700 ms exit of a wrongly accepted update
    EXPECT_EQ(agent.state(), QProcess::Running);
    EXPECT_EQ(pingVersion(), "1.2.5");
}
