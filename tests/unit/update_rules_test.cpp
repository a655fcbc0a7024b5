// The pure rules of the self-update: versions, manifest entries, package URLs and kinds, the
// shell words of the hand-over scripts, minisign signatures and hostile archive entries.
#include "base/errors.h"
#include "platform/macos/mac_codesign.h"
#include "platform/update_scripts.h"
#include "test_support.h"
#include "update/archive_check.h"
#include "update/minisign.h"
#include "update/update_manifest.h"
#include "update_packages.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::update;

namespace {

// Lets the manifest cases be written as raw string literals.
Json parse(const char* text)
{
    return Json::parse(text);
}

// Turns an outcome into one string: the message of a thrown StateError, or "<no failure>" when the
// action returns normally, so accepted and refused cases share one comparison. Exceptions of any
// other type are not caught here.
QString stateMessage(const std::function<void()>& action)
{
    try {
        action();
    } catch (const StateError& error) {
        return error.message();
    }
    return QStringLiteral("<no failure>");
}

} // namespace

TEST(UpdateVersion, ComparedNumberByNumber)
{
    struct Case {
        const char* candidate;
        const char* current;
        bool newer;
    } cases[] = {
        {"1.2.6", "1.2.5", true},
        {"1.2.5", "1.2.5", false},
        {"1.2.5.0", "1.2.5", false},
        {"1.2.5-beta", "1.2.5", false},
        {"v1.3", "1.2.5", true},
        {"1.10.0", "1.9.9", true},
        {"1.2.10", "1.2.9", true},
        {"1.2.4", "1.2.5", false},
        {"v1.3-beta", "1.2.5", true},
        {"2", "1.2.5", true},
        {"", "1.2.5", false},
        {"abc", "1.2.5", false},
        // A piece too long for a number reads as 0, so it is not newer.
        {"9999999999999999999", "1.2.5", false},
        {"1.2.5.1", "1.2.5", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isNewerVersion(QString::fromLatin1(c.candidate), QString::fromLatin1(c.current)), c.newer)
            << c.candidate << " vs " << c.current;
}

TEST(UpdateManifest, PlatformEntryAndPackageUrl)
{
    const PlatformKeys mac = platformKeys(QStringLiteral("macos"));
    const PlatformKeys linux = platformKeys(QStringLiteral("linux"));

    // The OS's own object wins, its url is stored under the OS's URL key.
    const Json manifest = parse(R"({"version":"1.0.0","url":"https://x/top.zip","notes":"n",
                  "macos":{"version":"2.0.0","url":" https://x/mac.dmg "},
                  "linux":{"url":"https://x/linux.zip"}})");
    // The macOS entry takes its own version, gets its url trimmed of the surrounding spaces and
    // stored as "macosUrl", and keeps the top-level notes.
    const Json macEntry = platformUpdateEntry(manifest, mac);
    EXPECT_EQ(macEntry["version"], "2.0.0");
    EXPECT_EQ(macEntry["macosUrl"], "https://x/mac.dmg");
    EXPECT_EQ(macEntry["notes"], "n");
    EXPECT_EQ(updateUrlFromPayload(macEntry, mac), "https://x/mac.dmg");
    const Json linuxEntry = platformUpdateEntry(manifest, linux);
    EXPECT_EQ(linuxEntry["version"], "1.0.0") << "the top-level version stays without an own one";
    EXPECT_EQ(updateUrlFromPayload(linuxEntry, linux), "https://x/linux.zip");

    // A top-level macosDmgUrl still wins over the macos object's url.
    Json withDmg = manifest;
    // Set on the whole manifest, not inside the macos object, yet it still decides the URL.
    withDmg["macosDmgUrl"] = "https://x/first.dmg";
    EXPECT_EQ(updateUrlFromPayload(platformUpdateEntry(withDmg, mac), mac), "https://x/first.dmg");

    // Without an object of its own the manifest is used as it is; blank URLs are skipped.
    const Json plain = parse(R"({"version":"1.3","downloadUrl":"  ","url":"https://x/p.zip"})");
    // Without a "linux" object the entry equals the manifest; the blank downloadUrl is passed
    // over, so url is returned.
    EXPECT_EQ(platformUpdateEntry(plain, linux), plain);
    EXPECT_EQ(updateUrlFromPayload(plain, linux), "https://x/p.zip");
    EXPECT_EQ(updateUrlFromPayload(parse(R"({"macosUrl":"https://x/m.zip"})"), linux), "")
        << "a Linux agent does not take a macOS package";
    EXPECT_EQ(updateUrlFromPayload(parse(R"({"linuxUrl":"https://x/l.zip","url":"https://x/u.zip"})"), linux),
              "https://x/l.zip");
    // A payload that is not an object yields an empty URL.
    EXPECT_EQ(updateUrlFromPayload(Json::array(), linux), "");
    // A non-object platform entry is ignored.
    EXPECT_EQ(platformUpdateEntry(parse(R"({"version":"1","linux":"x"})"), linux)["version"], "1");
}

TEST(UpdateManifest, PackageKindAndSignatureUrl)
{
    struct Case {
        const char* url;
        const char* extension;
    } cases[] = {
        {"https://x/a.dmg", ".dmg"},
        {"https://x/A.DMG", ".dmg"},
        {"https://x/a.dmg?sig=1&v=2", ".dmg"},
        {"https://x/a.exe", ".exe"},
        {"https://x/a.zip", ".zip"},
        {"https://x/a.tar.gz", ".zip"},
        {"https://x/a.zip?file=b.dmg", ".zip"},
        {"not a url.DMG", ".dmg"},
        {"https://x/dl?name=a", ".zip"},
    };
    // Only the path decides: case is ignored, the query is dropped, and anything but .dmg or .exe
    // counts as .zip, so "a.tar.gz" and "a.zip?file=b.dmg" are both .zip.
    for (const Case& c : cases)
        EXPECT_EQ(updateExtension(QString::fromLatin1(c.url)), QString::fromLatin1(c.extension)) << c.url;
    // ".minisig" goes at the end of the path, before the query string, not at the end of the URL.
    EXPECT_EQ(signatureUrl(QStringLiteral("http://127.0.0.1:9/u/p.zip?stream=1")),
              "http://127.0.0.1:9/u/p.zip.minisig?stream=1");
    EXPECT_EQ(signatureUrl(QStringLiteral("https://x/p.zip")), "https://x/p.zip.minisig");
}

TEST(UpdateScripts, EveryPathIsOneShellWord)
{
    const QStringList paths = {QStringLiteral("/tmp/plain"),
                               QStringLiteral("/tmp/with space/and 'quote'"),
                               QStringLiteral("/tmp/$(touch pwned)/`id`/$HOME"),
                               QStringLiteral("/tmp/a\"b\\c;d&e|f*"),
                               QStringLiteral("/tmp/new\nline"),
                               QStringLiteral("/tmp/한글 폴더")};
    // Each word is run through real /bin/bash: printf %s echoes it exactly only if the quoting
    // withstood command substitution, backticks, variable expansion, separators, globbing and the
    // embedded newline.
    for (const QString& path : paths) {
        QProcess bash;
        bash.start(QStringLiteral("/bin/bash"), {QStringLiteral("-c"), QStringLiteral("printf %s ") + shellWord(path)});
        ASSERT_TRUE(bash.waitForFinished(10000));
        EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()), path);
    }
    // A single quote inside a path is written as '\'' within single quotes, so "it's" becomes
    // 'it'\''s'; the script runs under set -euo pipefail and sleeps one second before making the
    // installer executable and running it.
    EXPECT_EQ(installerScript(QStringLiteral("/w/it's/install_macos.sh")),
              "set -euo pipefail\nsleep 1\nchmod +x '/w/it'\\''s/install_macos.sh'\n"
              "'/w/it'\\''s/install_macos.sh'");
}

TEST(UpdateScripts, BundleReplacementRunsTheStepsInOrder)
{
    // The script runs for real against fake macOS tools; rm -rf acts on a bundle in a folder of
    // our own whose name the shell must not interpret.
    test::FakeCommands fakes;
    // Each macOS tool the script calls is registered as a fake; fakes.calls later reads back the
    // argument list of every call it received.
    for (const char* tool : {"launchctl", "pkill", "ditto", "xattr", "hdiutil", "open"})
        fakes.add(QString::fromLatin1(tool), "");
    QTemporaryDir dir;
    // The folder name holds "$(x)" and quotes, so any unquoted use in the script would change
    // which path rm -rf or ditto acts on.
    const QString base = dir.path() + QStringLiteral("/Apps $(x) 'q'");
    const QString bundle = base + QStringLiteral("/Lumivo Remote Agent.app");
    // The old bundle exists before the script runs, so its absence afterwards shows the script
    // removed it.
    ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
    // The launch agent plist path is never created, which is the case the final check relies on.
    BundleReplacement paths{dir.path() + QStringLiteral("/Library/LaunchAgents/vantrel.remote-agent.plist"), bundle,
                            dir.path() + QStringLiteral("/mount/New \"One\".app"),
                            dir.path() + QStringLiteral("/mount")};
    const QString script = dir.path() + QStringLiteral("/run_update.sh");
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bundleReplacementScript(paths).toUtf8());
    file.close();
    QProcess bash;
    bash.start(QStringLiteral("/bin/bash"), {script});
    ASSERT_TRUE(bash.waitForFinished(20000));
    // On failure the script's stderr is printed next to the exit code.
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();

    EXPECT_FALSE(QFileInfo::exists(bundle)) << "the old bundle is removed before the copy";
    EXPECT_EQ(fakes.calls("launchctl"), (QList<QStringList>{{"unload", paths.launchAgentFile}}));
    EXPECT_EQ(fakes.calls("pkill"), (QList<QStringList>{{"-f", bundle + "/Contents/MacOS/"}}));
    EXPECT_EQ(fakes.calls("ditto"), (QList<QStringList>{{paths.newApplication, bundle}}));
    EXPECT_EQ(fakes.calls("xattr"), (QList<QStringList>{{"-dr", "com.apple.quarantine", bundle}}));
    EXPECT_EQ(fakes.calls("hdiutil"), (QList<QStringList>{{"detach", paths.mountPoint, "-quiet"}}));
    // No launch agent file: the bundle is opened instead of loaded.
    EXPECT_EQ(fakes.calls("open"), (QList<QStringList>{{bundle}}));
}

TEST(UpdateCodesign, IdentityFromCodesignOutput)
{
    const QString signedApp =
        QStringLiteral("Executable=/Applications/Lumivo Remote Agent.app/Contents/MacOS/Lumivo Remote Agent\n"
                       "Identifier=vantrel.remote-agent\n"
                       "Format=app bundle with Mach-O universal (x86_64 arm64)\n"
                       "CodeDirectory v=20500 size=1234 flags=0x10000(runtime) hashes=28+7 location=embedded\n"
                       "Signature size=9042\n"
                       "Authority=Developer ID Application: Vantrel Co., Ltd. (AB12CD34EF)\n"
                       "Authority=Developer ID Certification Authority\n"
                       "Authority=Apple Root CA\n"
                       "Timestamp=3 Mar 2026 at 10:12:41\n"
                       "Info.plist entries=22\n"
                       "TeamIdentifier=AB12CD34EF\n"
                       "Runtime Version=14.0.0\n"
                       "Sealed Resources version=2 rules=13 files=210\n"
                       "Internal requirements count=1 size=220\n");
    // The expected identity matches the TeamIdentifier line of the output.
    EXPECT_EQ(mac::codesignIdentity(signedApp), "AB12CD34EF");
    const QString adHoc = QStringLiteral("Executable=/x\nIdentifier=x\nSignature=adhoc\nTeamIdentifier=not set\n");
    // An ad-hoc signature with "TeamIdentifier=not set" gives an empty identity.
    EXPECT_EQ(mac::codesignIdentity(adHoc), "");
}

// Each test gets a temporary folder holding a 300003-byte package: 300000 'x' bytes followed by
// "end".
class UpdateSignature : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = dir.filePath(QStringLiteral("package.zip"));
        QFile file(package);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300000, 'x') + "end");
        file.close();
    }

    // Signs the package with the named test key and returns the .minisig file it wrote, which each
    // call replaces; EXPECT is used because gtest ASSERT macros can only be used in functions that
    // return void.
    QByteArray signatureBy(const QString& keyName)
    {
        EXPECT_TRUE(test::signWithTestKey(package, keyName));
        QFile sig(package + QStringLiteral(".minisig"));
        EXPECT_TRUE(sig.open(QIODevice::ReadOnly));
        return sig.readAll();
    }

    QTemporaryDir dir;
    QString package;
    // Parsed when the fixture is constructed; every verification below checks against this key.
    const MinisignKey releaseKey = parseMinisignKey(test::testPublicKey(QStringLiteral("release_test")));
};

TEST_F(UpdateSignature, OnlyTheBuildKeysSignatureOverTheSameBytesPasses)
{
    const QByteArray good = signatureBy(QStringLiteral("release_test"));
    // A passing verification returns the signature's trusted comment.
    EXPECT_EQ(verifyMinisign(good, digestOfFile(package), releaseKey), "lumivo-remote-agent 1.2.6 linux");

    // One byte changed.
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Changes the byte at offset 1000 from 'x' to 'y', so the digest differs while the signature
    // stays the same.
    file.seek(1000);
    file.write("y");
    file.close();
    EXPECT_EQ(stateMessage([&] { verifyMinisign(good, digestOfFile(package), releaseKey); }),
              "update signature does not match the package");

    const QByteArray other = signatureBy(QStringLiteral("other_test"));
    EXPECT_TRUE(stateMessage([&] {
                    verifyMinisign(other, digestOfFile(package), releaseKey);
                }).startsWith("update signed by another key"));

    // A key id whose first digit is 0 is named as minisign names it, without the 0.
    QList<QByteArray> lines = other.split('\n');
    // The second line is the base64 signature blob; in the minisign format its bytes 2 to 9 hold
    // the key id, which is overwritten here.
    QByteArray raw = QByteArray::fromBase64(lines[1]);
    const QByteArray id = QByteArray::fromHex("58EE10CBCB61090A"); // 0x0A0961CBCB10EE58, little-endian
    raw.replace(2, 8, id);
    lines[1] = raw.toBase64();
    const QByteArray renamed = lines.join('\n');
    const QString ours = stateMessage([&] { verifyMinisign(renamed, digestOfFile(package), releaseKey); });
    EXPECT_EQ(ours, "update signed by another key (A0961CBCB10EE58)");
    QFile renamedFile(package + QStringLiteral(".minisig"));
    // Truncate, so the renamed signature fully replaces the earlier file for the minisign run
    // below.
    ASSERT_TRUE(renamedFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    renamedFile.write(renamed);
    renamedFile.close();
    QProcess minisign;
    // Runs the minisign tool itself, found by name, to show that its message names the key id the
    // same way as ours.
    minisign.start(QStringLiteral("minisign"), {QStringLiteral("-V"), QStringLiteral("-m"), package,
                                                 QStringLiteral("-P"),
                                                 QString::fromLatin1(test::testPublicKey(QStringLiteral("release_test")))});
    ASSERT_TRUE(minisign.waitForFinished(10000));
    const QString said = QString::fromUtf8(minisign.readAllStandardError() + minisign.readAllStandardOutput());
    EXPECT_TRUE(said.contains(QStringLiteral(" is A0961CBCB10EE58\n"))) << said.toStdString();

    // The trusted comment is covered by the signature too.
    const QByteArray current = signatureBy(QStringLiteral("release_test"));
    QByteArray edited = current;
    // Only the trusted comment text is changed; the signature bytes stay as they were.
    edited.replace("trusted comment: lumivo-remote-agent 1.2.6 linux", "trusted comment: lumivo-remote-agent 9.9.9 linux");
    EXPECT_EQ(stateMessage([&] { verifyMinisign(edited, digestOfFile(package), releaseKey); }),
              "update signature's trusted comment does not match");

    // Four malformed shapes: empty, plain text, a real signature with every newline turned into a
    // space, and a four-line layout whose signature line "!!!!" is not base64.
    for (const QByteArray& malformed :
         {QByteArray(), QByteArray("not a signature"), QByteArray(current).replace('\n', ' '),
          QByteArray("untrusted comment: x\n!!!!\ntrusted comment: y\nAAAA\n")})
        EXPECT_EQ(stateMessage([&] { verifyMinisign(malformed, digestOfFile(package), releaseKey); }),
                  "update signature is malformed");
}

// The signed trusted comment names the release: a package is installed only as what it was
// signed as, for this OS, and only forwards.
TEST(UpdateRelease, OnlyTheRequestedNewerReleaseForThisOsPasses)
{
    struct Case {
        const char* comment;
        const char* requested;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"lumivo-remote-agent 1.2.6 linux", "1.2.6", ""},
        {"lumivo-remote-agent 1.2.6 linux", "", ""},
        {"lumivo-remote-agent 2.0 linux", "2.0", ""},
        {"lumivo-remote-agent 1.2.5 linux", "9.9.9", "update package is version 1.2.5, not the requested 9.9.9"},
        {"lumivo-remote-agent 1.2.5 linux", "1.2.5", "update package version 1.2.5 is not newer than the running 1.2.5"},
        {"lumivo-remote-agent 1.2.4 linux", "", "update package version 1.2.4 is not newer than the running 1.2.5"},
        {"lumivo-remote-agent 1.2.5.0 linux", "", "update package version 1.2.5.0 is not newer than the running 1.2.5"},
        {"lumivo-remote-agent 1.2.6 macos", "1.2.6", "update package is for macos, not linux"},
        {"lumivo-remote-agent 1.2.6", "1.2.6", "update signature names no agent release (trusted comment: lumivo-remote-agent 1.2.6)"},
        {"other-product 1.2.6 linux", "1.2.6", "update signature names no agent release (trusted comment: other-product 1.2.6 linux)"},
        {"test package", "", "update signature names no agent release (trusted comment: test package)"},
        {"lumivo-remote-agent 1.2.6 linux extra", "", "update signature names no agent release (trusted comment: lumivo-remote-agent 1.2.6 linux extra)"},
    };
    // Each case is checked as a Linux agent running 1.2.5; an empty requested version accepts any
    // newer release, and the comment must be exactly "lumivo-remote-agent VERSION OS", so a
    // missing or extra word is refused.
    for (const Case& c : cases) {
        const QString outcome = stateMessage([&] {
            checkSignedRelease(QString::fromUtf8(c.comment), QStringLiteral("linux"), QString::fromUtf8(c.requested),
                               QStringLiteral("1.2.5"));
        });
        // An empty refusal string means the case expects no failure.
        EXPECT_EQ(outcome, c.refusal[0] ? QString::fromUtf8(c.refusal) : QStringLiteral("<no failure>")) << c.comment;
    }
}

TEST_F(UpdateSignature, KeysThatAreNotMinisignKeysAreRefused)
{
    // Empty, three characters, non-base64, and the first 40 characters of a valid key all give the
    // same refusal.
    for (const QByteArray& key : {QByteArray(), QByteArray("RWQ"), QByteArray("not base64 at all"),
                                  QByteArray(test::testPublicKey(QStringLiteral("release_test"))).left(40)})
        EXPECT_EQ(stateMessage([&] { parseMinisignKey(key); }), "no valid update signing key in this build")
            << key.data();
    QFile pub(test::updateKeysDir() + QStringLiteral("/release_test.pub"));
    ASSERT_TRUE(pub.open(QIODevice::ReadOnly));
    // The whole .pub file, comment line included, gives the same key bytes as the key text alone.
    EXPECT_EQ(parseMinisignKey(pub.readAll()).publicKey, releaseKey.publicKey) << "a whole .pub file reads too";
}

TEST(UpdateArchive, EntriesThatLeaveTheUnpackFolderAreRefused)
{
    QTemporaryDir dir;
    const QString zip = dir.filePath(QStringLiteral("p.zip"));
    struct Case {
        QList<test::ZipEntry> entries;
        const char* refusal; // empty: accepted
    } cases[] = {
        {{{"agent/bin/lumivo-remote-agent", "x"},
          {"agent/install_linux.sh", "#!/bin/bash"},
          {"agent/lib/libx.so", {}, "libx.so.1"},
          {"agent/lib/libx.so.1", "y"},
          {"agent/share/../bin/y", "z"}},
         ""},
        {{{"ok", "x"}, {"../evil", "x"}}, "update package entry leaves the unpack folder: ../evil"},
        {{{"a/../../evil", "x"}}, "update package entry leaves the unpack folder: a/../../evil"},
        {{{"/etc/evil", "x"}}, "update package entry leaves the unpack folder: /etc/evil"},
        {{{"link", {}, "/etc"}}, "update package link leaves the unpack folder: link"},
        {{{"a/link", {}, "../../x"}}, "update package link leaves the unpack folder: a/link"},
        {{{"a/link", {}, "../b"}}, ""},
        // Targets are read through the links before them, in any order of the entries.
        {{{"pkg/sub/b", {}, "../.."}, {"pkg/escape", {}, "sub/b/../../../etc"}},
         "update package link leaves the unpack folder: pkg/escape"},
        {{{"pkg/escape", {}, "sub/b/../../../etc"}, {"pkg/sub/b", {}, "../.."}},
         "update package link leaves the unpack folder: pkg/escape"},
        {{{"pkg/sub/b", {}, "../.."}, {"pkg/inside", {}, "sub/b/pkg/x"}}, ""},
        {{{"a", {}, "b"}, {"b", {}, "a"}}, "update package link leaves the unpack folder: a"},
        // Nothing is unpacked through a link, nor named through one.
        {{{"pkg/up", {}, ".."}, {"pkg/up/file", "x"}}, "update package entry leaves the unpack folder: pkg/up/file"},
        {{{"pkg/sub/b", {}, "../.."}, {"pkg/sub/b/../x", "x"}},
         "update package entry leaves the unpack folder: pkg/sub/b/../x"},
        {{{"pkg/..", "x"}}, "update package entry leaves the unpack folder: pkg/.."},
    };
    // Each case writes a new archive after removing the previous one; entries with a third string
    // are links to that target.
    for (const Case& c : cases) {
        QFile::remove(zip);
        test::writeZip(zip, c.entries);
        // Traced example: pkg/sub/b → "../.." resolves to the unpack folder itself, so pkg/escape
        // → "sub/b/../../../etc" climbs above it and is refused, while pkg/inside → "sub/b/pkg/x"
        // lands on pkg/x and passes.
        const QString outcome = stateMessage([&] { checkArchiveEntries(zip); });
        EXPECT_EQ(outcome, c.refusal[0] ? QString::fromUtf8(c.refusal) : QStringLiteral("<no failure>"))
            << c.entries.first().name.toStdString();
    }
    QFile junk(zip);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write("this is not a zip archive");
    junk.close();
    // A file that is not a zip is refused with a message that begins this way.
    EXPECT_TRUE(stateMessage([&] { checkArchiveEntries(zip); }).startsWith("update package is not a readable archive"));
}
