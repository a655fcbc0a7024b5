// The self-update against real servers on 127.0.0.1: the reference server serving manifests,
// packages and signatures from a folder, and a raw socket peer for broken downloads. The hand-over
// runs for real: the package's install_linux.sh is started detached and leaves a marker.
#include "base/clock.h"
#include "canned_http_server.h"
#include "base/errors.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform_override.h"
#include "recording_agent.h"
#include "server_process.h"
#include "test_support.h"
#include "update/updater.h"
#include "update_packages.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace lumivo;
using lumivo::test::run;
using lumivo::test::waitUntil;

namespace {

// Each request gets a fresh manager that does not delete its replies by itself. The per-reply hook
// does nothing, so plain and TLS requests use Qt's defaults.
update::HttpClients plainClients()
{
    return {[] {
                auto client = std::make_unique<QNetworkAccessManager>();
                client->setAutoDeleteReplies(false);
                return client;
            },
            [](const AgentConfig&, QNetworkReply*) {}};
}

// The fixed seed gives the same bytes on every run. 300 KiB divides by four, so every byte is
// filled. Random bytes barely compress, so packages stay larger than the 100 KiB and 64 KiB limits
// used later.
QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

// Turns a thrown error into its text. A success comes back as "<no failure>", so an unexpected
// success shows in the mismatch message.
QString failureText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const std::exception& error) {
        return errorText(error);
    }
    return QStringLiteral("<no failure>");
}

class UpdateFlow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Scaling the agent's delays to 1% keeps retries and pauses short. TearDown puts the scale
        // back.
        AgentClock::instance().setDelayScale(0.01);
        QString error;
        // The reference server serves the contents of `files` under /updates/, so every manifest,
        // package and signature the tests write is downloadable at once.
        ASSERT_TRUE(server.start({QStringLiteral("--update-dir"), files.path()}, error)) << error.toStdString();
        base = server.baseUrl() + QStringLiteral("/updates/");
        agent.record.emplace();
        agent.record->updateManifestUrl = base + QStringLiteral("manifest.json");
        // A status is recorded only when it differs from the last one recorded, while every
        // progress value is kept. The download tests assert on these two sequences.
        agent.onNotify = [this] {
            const UpdateState& s = updater.state();
            if (s.updateStatus && (statuses.isEmpty() || statuses.last() != *s.updateStatus))
                statuses.append(*s.updateStatus);
            if (s.updateProgress)
                progress.append(*s.updateProgress);
        };
    }
    void TearDown() override { AgentClock::instance().setDelayScale(1.0); }

    void writeFile(const QString& name, const QByteArray& content)
    {
        QFile file(files.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // An update archive whose install_linux.sh writes its arguments to the marker file, signed by
    // `keyName` beside it (none when empty).
    void writePackage(const QString& name, const QString& keyName = QStringLiteral("release_test"),
                      QList<test::ZipEntry> extra = {},
                      const QString& release = QStringLiteral("lumivo-remote-agent 1.2.6 linux"))
    {
        // The installer script prints its first two arguments, one per line, into the marker file
        // and is stored as executable. A 300 KiB random payload gives the download several reads
        // and a size worth limiting.
        QList<test::ZipEntry> entries = {
            {QStringLiteral("lumivo/install_linux.sh"),
             "#!/bin/bash\nprintf '%s\\n' \"$1\" \"$2\" > '" + QFile::encodeName(marker()) + "'\n",
             {},
             0755},
            {QStringLiteral("lumivo/lib/payload.bin"), randomBytes(300 * 1024)},
        };
        entries += extra;
        test::writeZip(files.filePath(name), entries);
        // The release line goes into the signature. Its version and OS are what the
        // refused-package cases compare against the request.
        if (!keyName.isEmpty()) {
            ASSERT_TRUE(test::signWithTestKey(files.filePath(name), keyName, release));
        }
    }

    QString marker() const { return scratch.filePath(QStringLiteral("installer-ran")); }
    // Counts the updater's work folders under this fixture's TMPDIR, which shows whether a failed
    // or finished install cleaned up after itself.
    int workFolders() const
    {
        return int(QDir(tmp.path()).entryList({QStringLiteral("lumivo_update_*")}, QDir::Dirs).size());
    }
    bool historyHas(const QString& text) const { return agent.messages().contains(text); }

    QTemporaryDir files;
    QTemporaryDir scratch;
    QTemporaryDir tmp;
    // Declared after `tmp`, so the directory exists before TMPDIR points at it, and every
    // temporary folder the updater makes lands there.
    test::ScopedEnv tmpdir{"TMPDIR", tmp.path().toUtf8()};
    mgmt_test::ServerProcess server;
    QString base;
    test::RecordingAgent agent;
    int exits = 0;
    // The exit callback only counts. The hand-over test waits for this count to reach 1 instead of
    // the process ending.
    Updater updater{agent, plainClients(), test::testPublicKey(QStringLiteral("release_test")), [this] { ++exits; }};
    QStringList statuses;
    QList<double> progress;
};

} // namespace

TEST_F(UpdateFlow, CheckAnswersEveryManifest)
{
    // Nothing to check without a manifest URL.
    agent.record->updateManifestUrl.clear();
    // With no manifest URL, the check answers without making any request.
    EXPECT_EQ(run(updater.checkForUpdate(true)),
              Json::parse(R"({"ok":true,"checked":false,"reason":"manifest URL empty"})"));
    agent.record->updateManifestUrl = base + QStringLiteral("manifest.json");

    // A newer version is remembered once, with the URL it will be installed from.
    writeFile(QStringLiteral("manifest.json"),
              R"({"version":"1.0.0","linux":{"version":"1.2.6","url":"http://127.0.0.1:1/p.zip"},"notes":"x"})");
    EXPECT_EQ(run(updater.checkForUpdate(true)),
              Json::parse(R"({"ok":true,"checked":true,"update":true,"available":true,"version":"1.2.6"})"));
    run(updater.checkForUpdate(true));
    EXPECT_EQ(agent.messages().count("새 버전 있음: 1.2.6 (업데이트 버튼을 누르면 설치)"), 1);
    EXPECT_EQ(updater.state().availableVersion, "1.2.6");
    EXPECT_EQ((*updater.state().availableUpdate)["url"], "http://127.0.0.1:1/p.zip");
    EXPECT_EQ((*updater.state().availableUpdate)["notes"], "x");

    // The same version is not newer: the offer goes; only a check from a person says so.
    writeFile(QStringLiteral("manifest.json"), R"({"version":"1.2.5","url":"http://127.0.0.1:1/p.zip"})");
    EXPECT_EQ(run(updater.checkForUpdate(true)),
              Json::parse(R"({"ok":true,"checked":true,"update":false,"version":"1.2.5"})"));
    EXPECT_FALSE(updater.state().availableVersion);
    EXPECT_FALSE(updater.state().availableUpdate);
    EXPECT_FALSE(historyHas("업데이트 없음: 1.2.5"));
    run(updater.checkForUpdate(false));
    EXPECT_TRUE(historyHas("업데이트 없음: 1.2.5"));

    // A "v"-prefixed pre-release string with downloadUrl is still read as newer. A huge numeric
    // version is not taken as an update.
    writeFile(QStringLiteral("manifest.json"), R"({"version":"v1.3-beta","downloadUrl":"http://127.0.0.1:1/q.zip"})");
    EXPECT_EQ(run(updater.checkForUpdate(true))["update"], true);
    writeFile(QStringLiteral("manifest.json"), R"({"version":9999999999999999999,"url":"http://127.0.0.1:1/q.zip"})");
    EXPECT_EQ(run(updater.checkForUpdate(true))["update"], false);
}

TEST_F(UpdateFlow, CheckFailuresAreAnswersWhenSilentAndHistoryOtherwise)
{
    struct Case {
        QByteArray manifest; // empty: no file (404)
        QString error;
    } cases[] = {
        {R"({"version":"1.2.6"})", "업데이트 다운로드 URL이 없습니다."},
        {R"({"url":"http://127.0.0.1:1/p.zip"})", "manifest version이 없습니다."},
        {R"([1,2])", "manifest JSON object가 아닙니다."},
        {R"("text")", "manifest JSON object가 아닙니다."},
        {"{not json", "manifest JSON object가 아닙니다."},
        {"{\"pad\":\"" + QByteArray(2 * 1024 * 1024, 'a') + "\"}", "answer larger than 1048576 bytes"},
        {{}, R"(HTTP 404: {"detail":"not found"})"},
    };
    // For each bad manifest, a silent check returns the error inside its answer without throwing.
    // A non-silent check throws the same text and adds exactly one error line to the history.
    for (const Case& c : cases) {
        // Removing the file first means the case with an empty manifest gets the server's 404.
        QFile::remove(files.filePath(QStringLiteral("manifest.json")));
        if (!c.manifest.isEmpty())
            writeFile(QStringLiteral("manifest.json"), c.manifest);
        const Json silent = run(updater.checkForUpdate(true));
        EXPECT_EQ(silent, (Json{{"ok", false}, {"checked", true}, {"error", c.error.toStdString()}}));
        const qsizetype before = agent.entries.size();
        EXPECT_EQ(failureText([&] { run(updater.checkForUpdate(false)); }), "Bad state: " + c.error);
        ASSERT_EQ(agent.entries.size(), before + 1);
        EXPECT_EQ(agent.entries.last().message, "업데이트 확인 실패: " + c.error);
        EXPECT_EQ(agent.entries.last().level, level::error);
    }
}

TEST_F(UpdateFlow, SignedPackageIsHandedToItsInstallerAndTheAgentEnds)
{
    writePackage(QStringLiteral("lumivo-1.2.6.zip"));
    // linuxUrl is another key the manifest may use for the package URL.
    writeFile(QStringLiteral("manifest.json"),
              R"({"version":"1.2.6","linuxUrl":")" + (base + "lumivo-1.2.6.zip").toUtf8() + R"("})");
    run(updater.checkForUpdate(true));
    const Json result = run(updater.installAvailableUpdate());
    EXPECT_EQ(result, Json::parse(R"({"ok":true,"action":"update","version":"1.2.6"})"));

    // Percent steps only when the whole percent changes, ending at 100, then the install line. A
    // small package may arrive in one read, so 100 % can be the only step.
    ASSERT_GE(statuses.size(), 3);
    EXPECT_EQ(statuses.first(), "다운로드 준비 중…");
    EXPECT_EQ(statuses.at(statuses.size() - 2), "다운로드 중… 100%");
    EXPECT_EQ(statuses.last(), "설치 중 — 곧 재시작됩니다…");
    // Progress never goes down and ends at exactly 1.0.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_EQ(progress.last(), 1.0);
    EXPECT_TRUE(historyHas("업데이트 다운로드 시작: 1.2.6"));
    EXPECT_EQ(agent.entries.last().message, "업데이트 설치 시작. Agent가 곧 재시작됩니다.");
    EXPECT_TRUE(updater.state().updating);

    // The installer runs detached with the install prefix and this process's id.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker()); }, std::chrono::seconds(15)));
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    // The shell creates the file before printf writes its lines, which may come one at a time.
    ASSERT_TRUE(waitUntil([&] {
        QFile partial(marker());
        return partial.open(QIODevice::ReadOnly) && partial.readAll().count('\n') == 2;
    }));
    QFile ran(marker());
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    // The expected prefix is the parent of the test binary's directory, passed as $1. The test's
    // own pid is passed as $2.
    QDir prefix(QCoreApplication::applicationDirPath());
    prefix.cdUp();
    EXPECT_EQ(QString::fromUtf8(ran.readAll()),
              prefix.absolutePath() + "\n" + QString::number(QCoreApplication::applicationPid()) + "\n");
    EXPECT_EQ(workFolders(), 1) << "the handed-over package stays";

    // While that runs, a second request only hears that an installation is on.
    EXPECT_EQ(run(updater.installUpdate({{"url", "http://127.0.0.1:1/x.zip"}})),
              Json::parse(R"({"ok":true,"updating":true})"));
}

TEST_F(UpdateFlow, RefusedPackagesRunNothingAndLeaveNoTrace)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString url;
        QString error;
        QString version = {}; // the version the install is told
    } cases[] = {
        {"tampered",
         [&] {
             writePackage(QStringLiteral("t.zip"));
             QFile f(files.filePath(QStringLiteral("t.zip")));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             // After signing, the low bit of one byte 200,000 bytes into the archive is flipped,
             // so the signature no longer matches the content.
             f.seek(200000);
             const char byte = f.peek(1).at(0);
             f.write(QByteArray(1, char(byte ^ 0x01)));
         },
         QStringLiteral("t.zip"), QStringLiteral("update signature does not match the package")},
        {"other key", [&] { writePackage(QStringLiteral("o.zip"), QStringLiteral("other_test")); },
         QStringLiteral("o.zip"), QStringLiteral("update signed by another key (A0961CBCB10EE588)")},
        {"unsigned", [&] { writePackage(QStringLiteral("u.zip"), QString()); }, QStringLiteral("u.zip"),
         QStringLiteral("update signature missing (HTTP 404 for %1u.zip.minisig)").arg(base)},
        {"garbled signature",
         [&] {
             writePackage(QStringLiteral("g.zip"), QString());
             writeFile(QStringLiteral("g.zip.minisig"), "untrusted comment: x\nnot base64\n");
         },
         QStringLiteral("g.zip"), QStringLiteral("update signature is malformed")},
        {"escaping entry",
         [&] {
             writePackage(QStringLiteral("e.zip"), QStringLiteral("release_test"),
                          {{QStringLiteral("lumivo/../../escaped"), "x"}});
         },
         QStringLiteral("e.zip"),
         QStringLiteral("update package entry leaves the unpack folder: lumivo/../../escaped")},
        {"link out",
         [&] {
             // A symlink pointing at an absolute path outside the unpack folder is refused by its
             // entry name.
             writePackage(QStringLiteral("l.zip"), QStringLiteral("release_test"),
                          {{QStringLiteral("lumivo/lib/link"), {}, QStringLiteral("/etc")}});
         },
         QStringLiteral("l.zip"), QStringLiteral("update package link leaves the unpack folder: lumivo/lib/link")},
        {"no installer",
         [&] {
             test::writeZip(files.filePath(QStringLiteral("n.zip")), {{QStringLiteral("x/readme"), "x"}});
             ASSERT_TRUE(
                 test::signWithTestKey(files.filePath(QStringLiteral("n.zip")), QStringLiteral("release_test")));
         },
         QStringLiteral("n.zip"), QStringLiteral("install_linux.sh not found in the update package")},
        {"disk image",
         [&] {
             // The upper-case extension and the query string in the URL below still identify a
             // disk image.
             writeFile(QStringLiteral("d.DMG"), "image");
             ASSERT_TRUE(
                 test::signWithTestKey(files.filePath(QStringLiteral("d.DMG")), QStringLiteral("release_test")));
         },
         QStringLiteral("d.DMG?x=1"), QStringLiteral("a disk image cannot be installed on Linux")},
        {"chained links out",
         [&] {
             // lumivo/sub/b points to ../.., which resolves to the unpack root and stays inside.
             // lumivo/escape is refused only because b is resolved first: read as plain text,
             // sub/b/../../../etc would land inside at <root>/etc.
             writePackage(QStringLiteral("c.zip"), QStringLiteral("release_test"),
                          {{QStringLiteral("lumivo/sub/b"), {}, QStringLiteral("../..")},
                           {QStringLiteral("lumivo/escape"), {}, QStringLiteral("sub/b/../../../etc")}});
         },
         QStringLiteral("c.zip"), QStringLiteral("update package link leaves the unpack folder: lumivo/escape")},
        // Correctly signed, but not what was asked for: an old release, another version, another OS.
        {"older release asked for as newer",
         [&] { writePackage(QStringLiteral("r.zip"), QStringLiteral("release_test"), {}, "lumivo-remote-agent 1.2.5 linux"); },
         QStringLiteral("r.zip"), QStringLiteral("update package is version 1.2.5, not the requested 9.9.9"),
         QStringLiteral("9.9.9")},
        {"rollback",
         [&] { writePackage(QStringLiteral("b.zip"), QStringLiteral("release_test"), {}, "lumivo-remote-agent 1.2.4 linux"); },
         QStringLiteral("b.zip"), QStringLiteral("update package version 1.2.4 is not newer than the running 1.2.5"),
         QStringLiteral("1.2.4")},
        {"rollback without a version",
         [&] { writePackage(QStringLiteral("w.zip"), QStringLiteral("release_test"), {}, "lumivo-remote-agent 1.2.5 linux"); },
         QStringLiteral("w.zip"), QStringLiteral("update package version 1.2.5 is not newer than the running 1.2.5")},
        {"other OS",
         [&] { writePackage(QStringLiteral("m.zip"), QStringLiteral("release_test"), {}, "lumivo-remote-agent 1.2.6 macos"); },
         QStringLiteral("m.zip"), QStringLiteral("update package is for macos, not linux"), QStringLiteral("1.2.6")},
        {"missing package", [] {}, QStringLiteral("absent.zip"),
         QStringLiteral(R"(다운로드 실패 HTTP 404: {"detail":"not found"})")},
    };
    // After every refusal, the updating flag, status and progress are all cleared, so the next
    // case starts from idle.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        Json payload = {{"url", (base + c.url).toStdString()}};
        if (!c.version.isEmpty())
            payload["version"] = c.version.toStdString();
        const QString text = failureText([&] { run(updater.installUpdate(payload)); });
        EXPECT_EQ(text, "Bad state: " + c.error);
        EXPECT_EQ(agent.entries.last().message, "업데이트 실패: Bad state: " + c.error);
        EXPECT_FALSE(updater.state().updating);
        EXPECT_FALSE(updater.state().updateStatus);
        EXPECT_FALSE(updater.state().updateProgress);
    }
    test::spin(std::chrono::milliseconds(1500)); // longer than the installer script's own pause
    EXPECT_FALSE(QFile::exists(marker()));
    EXPECT_EQ(exits, 0);
    // No refused case leaves a work folder behind.
    EXPECT_EQ(workFolders(), 0);
    EXPECT_FALSE(QFile::exists(QDir(tmp.path()).filePath(QStringLiteral("escaped"))));

    // Without a URL nothing starts at all.
    const qsizetype before = agent.entries.size();
    EXPECT_EQ(failureText([&] {
                  run(updater.installUpdate({{"version", "1.2.6"}}));
              }),
              "Bad state: 업데이트 URL이 없습니다.");
    EXPECT_EQ(agent.entries.size(), before);
}

// A download may be redirected twice, and only to https: a redirect to plain HTTP (from http or
// from https) and a longer chain are refused, and nothing is fetched from where they point.
TEST_F(UpdateFlow, DownloadsFollowAtMostTwoHttpsRedirects)
{
    // A chain of TLS handshakes on a loaded machine needs the real connection time-out.
    AgentClock::instance().setDelayScale(1.0);
    // One self-signed certificate serves every TLS server in this test. It is trusted by adding it
    // to Qt's default configuration.
    QSslCertificate certificate;
    QSslKey key;
    ASSERT_TRUE(test::makeSelfSignedCertificate(certificate, key));
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // Restores the original default configuration when the test leaves scope, even when an ASSERT
    // returns early.
    struct Restore {
        QSslConfiguration configuration;
        ~Restore() { QSslConfiguration::setDefaultConfiguration(configuration); }
    } restore{original};

    writePackage(QStringLiteral("p.zip"));
    auto read = [&](const QString& name) {
        QFile file(files.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    test::CannedHttpServer secure;
    secure.useTls(certificate, key);
    secure.answer("/p.zip", 200, read(QStringLiteral("p.zip")), "application/zip");
    secure.answer("/p.zip.minisig", 200, read(QStringLiteral("p.zip.minisig")), "text/plain");
    test::CannedHttpServer plain;
    test::CannedHttpServer mirror;
    const QByteArray secureBase = secure.baseUrl().toUtf8();
    const QByteArray plainBase = plain.baseUrl().toUtf8();
    // An http to http redirect and an https to http redirect are both refused before anything is
    // fetched from the plain server.
    mirror.redirect("/to-http.zip", 302, plainBase + "/p.zip");
    secure.redirect("/back-to-http.zip", 301, plainBase + "/p.zip");
    // A chain of three https redirects, each to a server of its own.
    test::CannedHttpServer hops[3];
    for (test::CannedHttpServer& hop : hops)
        hop.useTls(certificate, key);
    for (int i = 0; i < 3; ++i)
        hops[i].redirect("/p.zip", 307, (i < 2 ? hops[i + 1].baseUrl().toUtf8() : secureBase) + "/p.zip");

    struct Case {
        QString url;
        QString error;
    } cases[] = {
        {mirror.baseUrl() + "/to-http.zip",
         "redirect to " + plainBase + "/p.zip refused: downloads follow https redirects only"},
        {secure.baseUrl() + "/back-to-http.zip",
         "redirect to " + plainBase + "/p.zip refused: downloads follow https redirects only"},
        {hops[0].baseUrl() + "/p.zip", QStringLiteral("more than 2 redirects")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        EXPECT_EQ(failureText([&] { run(updater.installUpdate({{"url", c.url.toStdString()}, {"version", "1.2.6"}})); }),
                  "Bad state: " + c.error);
    }
    // The plain server never saw a request, which shows refused redirects are not followed.
    EXPECT_TRUE(plain.requests().isEmpty());
    // `secure` may have been asked for /back-to-http.zip but never for /p.zip, which only the
    // refused third hop would have requested.
    for (const test::RecordedRequest& request : secure.requests())
        EXPECT_NE(request.path, "/p.zip") << "the third redirect is not followed";

    // From a plain mirror to https, package and signature alike: installed.
    mirror.redirect("/p.zip", 302, secureBase + "/p.zip");
    mirror.redirect("/p.zip.minisig", 302, secureBase + "/p.zip.minisig");
    EXPECT_EQ(run(updater.installUpdate({{"url", (mirror.baseUrl() + "/p.zip").toStdString()}, {"version", "1.2.6"}})),
              Json::parse(R"({"ok":true,"action":"update","version":"1.2.6"})"));
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
}

TEST_F(UpdateFlow, ProgressWithoutAnnouncedLengthCountsMegabytes)
{
    writePackage(QStringLiteral("s.zip"));
    // The reference server sends ?stream=1 answers without Content-Length; the signature URL
    // keeps the query.
    run(updater.installUpdate({{"url", (base + "s.zip?stream=1").toStdString()}}));
    EXPECT_TRUE(progress.isEmpty());
    QStringList megabytes = statuses.filter(QStringLiteral("MB"));
    ASSERT_FALSE(megabytes.isEmpty()) << statuses.join(" | ").toStdString();
    const qint64 size = QFileInfo(files.filePath(QStringLiteral("s.zip"))).size();
    EXPECT_EQ(megabytes.last(), "다운로드 중… " + QString::number(size / 1048576.0, 'f', 1) + "MB");
    ASSERT_TRUE(waitUntil([&] { return exits == 1; }));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(marker()); }, std::chrono::seconds(15)));
}

namespace {

// Answers every request with `head` and `body`, then keeps the connection open until told.
class HoldingPeer : public QTcpServer {
public:
    QByteArray head;
    QByteArray body;
    QList<QTcpSocket*> sockets;

    // Listens on a free loopback port. Once a read contains the end of a request's headers, it
    // writes the canned head and body and leaves the socket open. Each socket is kept so `cut` can
    // abort it mid-download.
    HoldingPeer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket* socket = nextPendingConnection();
            sockets.append(socket);
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // Only the chunk just read is searched, so headers split across reads would get no
                // answer.
                if (socket->readAll().contains("\r\n\r\n"))
                    socket->write(head + body);
            });
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/p.zip").arg(serverPort()); }
    void cut()
    {
        for (QTcpSocket* s : sockets)
            s->abort();
    }
};

} // namespace

TEST_F(UpdateFlow, ADownloadCutHalfWayFailsAndASecondRequestWaitsItOut)
{
    HoldingPeer peer;
    // It announces 1,000,000 bytes but sends 500,000, so the download stalls at exactly 50%.
    peer.head = "HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n";
    peer.body = QByteArray(500000, 'x');
    std::optional<QString> firstFailure;
    const Json payload = {{"url", peer.url().toStdString()}, {"version", "1.2.6"}};
    auto first = [&]() -> QCoro::Task<> {
        try {
            co_await updater.installUpdate(payload);
        } catch (const std::exception& error) {
            firstFailure = errorText(error);
        }
    };
    // The coroutine is started but not awaited, and it progresses while waitUntil spins the event
    // loop.
    QCoro::Task<> running = first();
    ASSERT_TRUE(waitUntil([&] { return updater.state().updateStatus == u"다운로드 중… 50%"; }))
        << statuses.join(" | ").toStdString();
    EXPECT_EQ(updater.state().updateProgress, 0.5);
    // A second request during the download is answered at once with the updating state.
    EXPECT_EQ(run(updater.installUpdate({{"url", peer.url().toStdString()}})),
              Json::parse(R"({"ok":true,"updating":true})"));

    // Aborting the connection fails the first install with a "Bad state: " error. The failure is
    // logged, the updating flag is cleared and the work folder is removed.
    peer.cut();
    ASSERT_TRUE(waitUntil([&] { return firstFailure.has_value(); }));
    EXPECT_TRUE(firstFailure->startsWith("Bad state: ")) << firstFailure->toStdString();
    EXPECT_EQ(agent.entries.last().message, "업데이트 실패: " + *firstFailure);
    EXPECT_FALSE(updater.state().updating);
    EXPECT_EQ(workFolders(), 0);
}

TEST_F(UpdateFlow, PackagesOverTheLimitAndAFullDiskAreRefused)
{
    writePackage(QStringLiteral("big.zip"));
    // A 100 KiB limit is below the roughly 300 KiB package, both for a Content-Length announced up
    // front and for a stream without one.
    updater.setPackageLimit(100 * 1024);
    // Announced too large, and an endless body without a length: both stop at the limit.
    for (const QString& url : {base + "big.zip", base + "big.zip?stream=1"})
        EXPECT_EQ(failureText([&] {
                      run(updater.installUpdate({{"url", url.toStdString()}}));
                  }),
                  "Bad state: update package larger than 102400 bytes")
            << url.toStdString();
    // The default limit is restored before the full-disk case, so only the file-size limit can
    // stop that download.
    updater.setPackageLimit(update::kMaxPackageBytes);

    // A disk that fills up: files of this process may not grow past 64 KiB.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const QString text = failureText([&] { run(updater.installUpdate({{"url", (base + "big.zip").toStdString()}})); });
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, SIG_DFL);
    EXPECT_EQ(text, "Bad state: File too large");
    EXPECT_FALSE(updater.state().updating);
    EXPECT_EQ(workFolders(), 0);
}
