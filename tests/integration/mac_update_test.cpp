// The macOS hand-over with fake hdiutil, codesign, ditto, launchctl and friends on PATH: the disk
// image is mounted read-only, the new bundle must be signed by the running agent's team, and the
// replacement script runs (for real, against the fakes) on a bundle in a folder of the test's own.
#include "base/errors.h"
#include "platform/macos/mac_platform.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;
using lumivo::test::run;

namespace {

// Builds the text codesign -dvv writes. "not set" yields an ad hoc signature without a team; any
// other value yields a Developer ID authority and a TeamIdentifier naming that team.
QByteArray codesignDetails(const char* team)
{
    if (QByteArray(team) == "not set")
        return "Executable=/x/Contents/MacOS/Lumivo Remote Agent\nIdentifier=x\nSignature=adhoc\nTeamIdentifier=not "
               "set\n";
    return QByteArray("Executable=/x/Contents/MacOS/Lumivo Remote Agent\nIdentifier=vantrel.remote-agent\n"
                      "Authority=Developer ID Application: Vantrel Co., Ltd. (") +
           team + ")\nTeamIdentifier=" + team + "\n";
}

class MacUpdate : public ::testing::Test {
protected:
    // The bundle folder name holds a space and "$1", so any unquoted use of the path in the
    // replacement script would split or expand it.
    void SetUp() override
    {
        bundle = dir.path() + QStringLiteral("/Applications $1/Lumivo Remote Agent.app");
        ASSERT_TRUE(QDir().mkpath(bundle + QStringLiteral("/Contents/MacOS")));
        handover.workDir = dir.path() + QStringLiteral("/lumivo_update_x");
        ASSERT_TRUE(QDir().mkpath(handover.workDir));
        handover.packageFile = handover.workDir + QStringLiteral("/package.dmg");
        handover.executablePath = bundle + QStringLiteral("/Contents/MacOS/Lumivo Remote Agent");
        handover.home = dir.path();
        handover.agentPid = 1;
        // These tools are faked with empty script bodies, so their calls are recorded and can be
        // checked later with fakes.calls.
        for (const char* tool : {"launchctl", "pkill", "ditto", "xattr", "open"})
            fakes.add(QString::fromLatin1(tool), "");
        // attach puts an application on the mount point (the argument after -mountpoint).
        fakes.addScript(QStringLiteral("hdiutil"),
                        "if [ \"$1\" = attach ]; then mkdir -p \"$6/Lumivo Remote Agent.app\"; fi\nexit 0\n");
    }

    // codesign: --verify passes or fails; -dvv names `runningTeam` for the installed bundle and
    // `newTeam` for any other.
    void fakeCodesign(const char* runningTeam, const char* newTeam, bool verifies = true)
    {
        // --verify either passes or fails, with the path in $4 in its error text. For -dvv, "$2"
        // is matched against the installed bundle path. Newlines become literal \n so the whole
        // text fits in one single-quoted printf argument, which printf expands again on stderr.
        fakes.addScript(
            QStringLiteral("codesign"),
            "if [ \"$1\" = --verify ]; then " +
                QByteArray(verifies ? "exit 0" : "echo \"$4: a sealed resource is missing or invalid\" >&2; exit 1") +
                "; fi\ncase \"$2\" in '" + QFile::encodeName(bundle) + "') printf '" +
                codesignDetails(runningTeam).replace("\n", "\\n") + "' >&2;; *) printf '" +
                codesignDetails(newTeam).replace("\n", "\\n") + "' >&2;; esac\n");
    }

    // Returns the StateError text, or a sentinel when the installer starts; any other exception
    // type escapes and fails the test.
    QString failure()
    {
        try {
            run(platform.startUpdateInstaller(handover));
        } catch (const StateError& error) {
            return error.message();
        }
        return QStringLiteral("<no failure>");
    }

    test::FakeCommands fakes;
    QTemporaryDir dir;
    QString bundle;
    UpdateHandover handover;
    MacPlatform platform;
};

} // namespace

TEST_F(MacUpdate, DiskImageSignedByTheSameTeamReplacesTheBundle)
{
    fakeCodesign("AB12CD34EF", "AB12CD34EF");
    EXPECT_EQ(failure(), "<no failure>");
    const QString mount = handover.workDir + QStringLiteral("/mount");
    // With attach, the package, -nobrowse, -readonly and -mountpoint in this order, the mount
    // point is the sixth argument, which the fake hdiutil uses as $6.
    EXPECT_EQ(fakes.calls("hdiutil").first(),
              (QStringList{"attach", handover.packageFile, "-nobrowse", "-readonly", "-mountpoint", mount}));
    // The script replaces the bundle and opens it (no launch agent file in this home).
    ASSERT_TRUE(test::waitUntil([&] { return !fakes.calls("open").isEmpty(); }, std::chrono::seconds(15)));
    // ditto copies the mounted application over the installed bundle.
    EXPECT_EQ(fakes.calls("ditto"), (QList<QStringList>{{mount + "/Lumivo Remote Agent.app", bundle}}));
    // pkill -f matches processes whose command line contains the bundle's MacOS folder.
    EXPECT_EQ(fakes.calls("pkill"), (QList<QStringList>{{"-f", bundle + "/Contents/MacOS/"}}));
    EXPECT_EQ(fakes.calls("open"), (QList<QStringList>{{bundle}}));
    // The replacement script is left in the work folder.
    EXPECT_TRUE(QFile::exists(handover.workDir + QStringLiteral("/run_update.sh")));
}

TEST_F(MacUpdate, BundlesThatFailTheSignatureCheckAreNotRun)
{
    struct Case {
        const char* running;
        const char* incoming;
        bool verifies;
        QString error;
    } cases[] = {
        {"AB12CD34EF", "ZZ99ZZ99ZZ", true, QStringLiteral("the update is signed by ZZ99ZZ99ZZ, not by AB12CD34EF")},
        {"AB12CD34EF", "AB12CD34EF", false, QStringLiteral("a sealed resource is missing or invalid")},
        {"not set", "AB12CD34EF", true, QStringLiteral("the running agent carries no signing identity")},
    };
    // Each case replaces the codesign fake within the same fixture; the last hdiutil call must be
    // a detach.
    for (const Case& c : cases) {
        fakeCodesign(c.running, c.incoming, c.verifies);
        const QString text = failure();
        EXPECT_TRUE(text.endsWith(c.error)) << text.toStdString();
        // The refused image is detached again and nothing was started.
        EXPECT_EQ(fakes.calls("hdiutil").last().mid(0, 1), QStringList{"detach"});
    }
    // Gives a script started by mistake 1.5 s to act before checking that ditto never ran and the
    // bundle is still there.
    test::spin(std::chrono::milliseconds(1500));
    EXPECT_TRUE(fakes.calls("ditto").isEmpty());
    EXPECT_TRUE(QFile::exists(bundle));
}

TEST_F(MacUpdate, ArchivesNeedTheirInstallerAndASignedBundle)
{
    fakeCodesign("AB12CD34EF", "AB12CD34EF");
    handover.packageFile = handover.workDir + QStringLiteral("/package.zip");
    handover.unpackedDir = handover.workDir + QStringLiteral("/package");
    ASSERT_TRUE(QDir().mkpath(handover.unpackedDir + QStringLiteral("/Lumivo Remote Agent.app/Contents")));
    // An archive without scripts/install_macos.sh is refused before anything runs.
    EXPECT_EQ(failure(), "install_macos.sh를 찾을 수 없습니다.");

    const QString marker = dir.path() + QStringLiteral("/installer ran");
    const QString installer = handover.unpackedDir + QStringLiteral("/scripts/install_macos.sh");
    ASSERT_TRUE(QDir().mkpath(QFileInfo(installer).absolutePath()));
    QFile script(installer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The marker path contains a space, so it is single-quoted inside the script.
    script.write("#!/bin/bash\ntouch '" + QFile::encodeName(marker) + "'\n");
    script.close();
    EXPECT_EQ(failure(), "<no failure>");
    EXPECT_TRUE(test::waitUntil([&] { return QFile::exists(marker); }, std::chrono::seconds(15)));

    // With the installer present but no bundle in the unpacked folder, the package is still
    // refused.
    QDir(handover.unpackedDir + QStringLiteral("/Lumivo Remote Agent.app")).removeRecursively();
    EXPECT_EQ(failure(), "the update package holds no application bundle");
}
