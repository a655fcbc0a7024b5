/*
 * Tests the atomic file writer and the cleanup of temporaries it leaves behind. Two writes into a
 * folder whose name holds "%1 %2" must leave only the target, holding the newest bytes.
 * removeInterruptedWrites must delete the regular files named after the target, then a dot, eight
 * lowercase hex digits and ".tmp", and return how many it removed. It must keep every near-miss
 * name, a link and a folder, and find nothing on a second call.
 */
#include "base/file_io.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace lumivo;

namespace {

// Creates `path` with a small JSON body, so each name used below exists as a non-empty regular
// file.
void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("{\"CMS_AGENT_TOKEN\": \"t\"}");
}

} // namespace

// A "%1" in the folder must not be taken for a place marker in the temporary file's name.
TEST(FileIo, AtomicWriteIntoAFolderWithPercentSignsLeavesOnlyTheFile)
{
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("kiosk %1 %2"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = QDir(folder).filePath(QStringLiteral("settings.json"));
    // The second write replaces an existing file, so a temporary left by either write would show
    // up in the listing below.
    writeFileAtomically(target, "new", 0600);
    writeFileAtomically(target, "newer", 0600);
    // QDir::Hidden also lists dot-files, so a hidden temporary left beside the target would fail
    // this check too.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("settings.json")});
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "newer");
}

TEST(FileIo, OnlyTheWritersOwnLeftoversAreRemoved)
{
    QTemporaryDir root;
    const QDir folder(root.path());
    const QString target = folder.filePath(QStringLiteral("config.json"));
    touch(target);
    // Exactly eight lowercase hex digits between the target's full name and ".tmp" mark the
    // writer's own temporaries.
    const QStringList ours = {QStringLiteral("config.json.0123abcd.tmp"), QStringLiteral("config.json.ffffffff.tmp")};
    // Each name differs from that pattern in one way: no digits, seven or nine digits, upper case,
    // a non-hex letter, another or a longer prefix, or a further suffix.
    const QStringList others = {
        QStringLiteral("config.json.tmp"),           QStringLiteral("config.json.0123abc.tmp"),
        QStringLiteral("config.json.0123abcde.tmp"), QStringLiteral("config.json.0123ABCD.tmp"),
        QStringLiteral("config.json.0123abcg.tmp"),  QStringLiteral("other.json.0123abcd.tmp"),
        QStringLiteral("xconfig.json.0123abcd.tmp"), QStringLiteral("config.json.0123abcd.tmp.bak"),
    };
    for (const QString& name : ours + others)
        touch(folder.filePath(name));
    // A link or a folder with our name is nothing the writer made.
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("config.json.11111111.tmp"))));
    ASSERT_TRUE(folder.mkdir(QStringLiteral("config.json.22222222.tmp")));

    // The count covers removed files only: the two in `ours`, not the link or the folder that
    // share the pattern.
    EXPECT_EQ(removeInterruptedWrites(target), ours.size());
    for (const QString& name : ours)
        EXPECT_FALSE(folder.exists(name)) << name.toStdString();
    for (const QString& name :
         others + QStringList{QStringLiteral("config.json"), QStringLiteral("config.json.11111111.tmp"),
                              QStringLiteral("config.json.22222222.tmp")})
        EXPECT_TRUE(folder.exists(name)) << name.toStdString();
    // Nothing of the writer's own is left, so a repeated call removes nothing and returns zero.
    EXPECT_EQ(removeInterruptedWrites(target), 0);
}
