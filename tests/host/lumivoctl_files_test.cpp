// lumivoctl's file transfer against the real agent: a few megabytes up and down byte for byte,
// an upload killed half way and resumed, a download resumed from its partial file.
#include "lumivoctl_fixture.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;

namespace {

// Each test drives the agent that LumivoctlOnAgent starts, which keeps received files under
// Downloads/Lumivo in the test's home folder.
class LumivoctlFiles : public LumivoctlOnAgent {
protected:
    // mkpath ensures the folder exists, since some tests write into it directly before the agent
    // does.
    QString transferFile(const QString& name) const
    {
        const QString folder = home.path() + QStringLiteral("/Downloads/Lumivo");
        QDir().mkpath(folder);
        return folder + u'/' + name;
    }

    // The fixed seed makes the content identical on every run, so a failure can be reproduced.
    static QByteArray randomBytes(qsizetype size)
    {
        QByteArray bytes(size, Qt::Uninitialized);
        QRandomGenerator generator(20);
        generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
        return bytes;
    }

    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    // A file that cannot be opened reads as empty, which then fails the byte comparison instead of
    // throwing.
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

} // namespace

TEST_F(LumivoctlFiles, PutListGetRemoveAreByteExact)
{
    // 3 MiB plus 123 bytes, sent in chunks of 262144 bytes, gives twelve full chunks and a last
    // one of 123 bytes, so the uneven tail is covered.
    const QByteArray content = randomBytes(3 * 1024 * 1024 + 123);
    const QString local = home.path() + QStringLiteral("/show.bin");
    writeFile(local, content);

    const CliRun put = cli({"files", "put", local, "--chunk-size", "262144", "--json"});
    ASSERT_EQ(put.exitCode, 0) << describe(put);
    EXPECT_EQ(put.json()["size"], content.size());
    EXPECT_EQ(readFile(transferFile("show.bin")), content);
    EXPECT_TRUE(historyHas(QStringLiteral("파일 수신 완료: show.bin (%1B)").arg(content.size())));

    const CliRun list = cli({"files", "ls", "--json"});
    ASSERT_EQ(list.exitCode, 0) << describe(list);
    ASSERT_EQ(list.json()["files"].size(), 1u);
    EXPECT_EQ(list.json()["files"][0]["name"], "show.bin");
    EXPECT_EQ(list.json()["files"][0]["size"], content.size());

    const QString copy = home.path() + QStringLiteral("/copy.bin");
    const CliRun get = cli({"files", "get", "show.bin", "-o", copy});
    ASSERT_EQ(get.exitCode, 0) << describe(get);
    EXPECT_EQ(readFile(copy), content);
    // A finished download leaves no .part file next to its target.
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral(".part")));
    // Not a terminal: no progress bar in the output.
    EXPECT_FALSE(get.out.contains('\r'));

    // An empty file travels too.
    writeFile(home.path() + QStringLiteral("/empty.txt"), {});
    const CliRun putEmpty = cli({"files", "put", home.path() + QStringLiteral("/empty.txt"), "--name", "nothing.txt"});
    ASSERT_EQ(putEmpty.exitCode, 0) << describe(putEmpty);
    // Without -o, the file is written under its own name into the working directory, which
    // startCli sets to the home folder.
    const CliRun getEmpty = cli({"files", "get", "nothing.txt"});
    ASSERT_EQ(getEmpty.exitCode, 0) << describe(getEmpty);
    EXPECT_TRUE(QFile::exists(home.path() + QStringLiteral("/nothing.txt")));

    const CliRun remove = cli({"files", "rm", "show.bin"});
    ASSERT_EQ(remove.exitCode, 0) << describe(remove);
    EXPECT_FALSE(QFile::exists(transferFile("show.bin")));
}

TEST_F(LumivoctlFiles, InterruptedPutResumesAfterTheAgentsBytes)
{
    const QByteArray content = randomBytes(4 * 1024 * 1024);
    const QString local = home.path() + QStringLiteral("/big.bin");
    writeFile(local, content);

    // startCli returns without waiting, so the upload proceeds while waitUntil spins the event
    // loop the agent runs on.
    auto process = startCli({"files", "put", local, "--chunk-size", "65536"});
    const QString remote = transferFile("big.bin");
    // The upload is killed once the agent holds at least 1 MiB of the 4 MiB, sent in 64 KiB
    // chunks, so the resume starts from a partial file.
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(remote).size() >= 1024 * 1024; }, std::chrono::seconds(30)));
    process->kill();
    finish(*process);
    // The agent's size after the kill is what the resumed run must report as resumedFrom.
    const qint64 held = QFileInfo(remote).size();
    ASSERT_LT(held, content.size());

    const CliRun resumed = cli({"files", "put", local, "--resume", "--json"});
    ASSERT_EQ(resumed.exitCode, 0) << describe(resumed);
    EXPECT_EQ(resumed.json()["resumedFrom"], held);
    EXPECT_EQ(readFile(remote), content);

    // A partial copy that is not a prefix of the local file is not continued.
    writeFile(remote, randomBytes(8192).prepend("other"));
    // The remote file now starts with other, so it is not a prefix of the local file; the run must
    // fail with exit code 1 and explain why on stderr.
    const CliRun mismatch = cli({"files", "put", local, "--resume"});
    EXPECT_EQ(mismatch.exitCode, 1) << describe(mismatch);
    EXPECT_TRUE(mismatch.err.contains("is not a part of")) << describe(mismatch);
}

TEST_F(LumivoctlFiles, DownloadResumesFromItsPartialFile)
{
    const QByteArray content = randomBytes(2 * 1024 * 1024 + 7);
    writeFile(transferFile("clip.mp4"), content);
    const QString target = home.path() + QStringLiteral("/clip.mp4");
    // The partial file holds the first 700000 bytes, so the resumed download fetches only the rest
    // and reports 700000.
    writeFile(target + QStringLiteral(".part"), content.left(700000));

    const CliRun run = cli({"files", "get", "clip.mp4", "-o", target, "--resume", "--json"});
    ASSERT_EQ(run.exitCode, 0) << describe(run);
    EXPECT_EQ(run.json()["resumedFrom"], 700000);
    EXPECT_EQ(readFile(target), content);

    // A partial file longer than the agent's is not "resumed" into garbage.
    writeFile(target + QStringLiteral(".part"), content + "extra");
    // A partial file five bytes longer than the agent's copy must end with exit code 6 instead of
    // being resumed.
    const CliRun tooLong = cli({"files", "get", "clip.mp4", "-o", target, "--resume"});
    EXPECT_EQ(tooLong.exitCode, 6) << describe(tooLong);
}
