// The browser of a WebRTC test ends with the test process, also when the test crashes: a crashed
// run must not leave headless Chromium processes behind.
#include "chromium_peer.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

using namespace lumivo;

namespace {

// The processes of process group `group` that have not ended (zombies count as ended).
QStringList livingMembers(qint64 group)
{
    QStringList living;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (comm) state ppid pgrp ...": the command may hold spaces, so read after its ')'.
        const QString text = QString::fromUtf8(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 2 && fields[2].toLongLong() == group && fields[0] != u"Z")
            living << entry;
    }
    return living;
}

} // namespace

TEST(ChromiumPeerDeathTest, TheBrowserEndsWithACrashedTestProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying copy runs the test from its start in a process of its own: the file is named
    // after the test process, which is the dying copy's parent.
    const auto pidFileOf = [](qint64 testProcess) {
        return QDir::temp().filePath(QStringLiteral("lumivo-crashed-browser-%1.pid").arg(testProcess));
    };
    const QString pidFile = pidFileOf(::getpid());
    QFile::remove(pidFile);
    EXPECT_DEATH(
        {
            test::ChromiumPeer browser;
            QFile file(pidFileOf(::getppid()));
            file.open(QIODevice::WriteOnly);
            file.write(QByteArray::number(browser.processId()));
            file.close();
            std::abort();
        },
        "");
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const qint64 browser = file.readAll().toLongLong();
    file.remove();
    ASSERT_GT(browser, 0);
    EXPECT_TRUE(test::waitUntil([&] { return livingMembers(browser).isEmpty(); }, std::chrono::seconds(15)))
        << livingMembers(browser).join(QLatin1Char(' ')).toStdString();
}
