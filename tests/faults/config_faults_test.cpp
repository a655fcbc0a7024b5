// The configuration file holds the device token: a save cut short by a kill or by a full disk must
// leave the previous file or the new one, whole, never a broken one.
#include "base/agent_config.h"
#include "base/json.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

const QString kConfigName = QString::fromLatin1(lumivo::kConfigFileName);

lumivo::Json parsed(const QByteArray& content)
{
    return lumivo::Json::parse(content.constData(), content.constData() + content.size(), nullptr, false);
}

// Names of files created in a folder, as they appear.
class CreationWatch {
public:
    explicit CreationWatch(const QString& folder) : m_fd(::inotify_init1(IN_CLOEXEC))
    {
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_CREATE);
    }
    ~CreationWatch() { ::close(m_fd); }

    // The next created name ending in `suffix`, or "" after 10 s without one.
    QString next(const QString& suffix)
    {
        for (;;) {
            pollfd ready{m_fd, POLLIN, 0};
            if (::poll(&ready, 1, 10'000) != 1)
                return {};
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const QString name = event->len ? QString::fromLocal8Bit(event->name) : QString();
                if (name.endsWith(suffix))
                    return name;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

// Temporary copies of the configuration in `folder` (they hold the token).
QStringList temporaryCopies(const QString& folder)
{
    return QDir(folder).entryList({kConfigName + QStringLiteral(".*.tmp")}, QDir::Files | QDir::Hidden);
}

TEST(ConfigFileFaults, KillNineDuringSavesLeavesAWholeFileWithTheToken)
{
    // The agent's own start comes last: a home whose configuration stays on this machine.
    lumivo::test::TempHome home;
    home.writeLoopbackAgentConfig("fault-test-device", "fault-test-token");
    QFile::setPermissions(home.configFile(), QFile::ReadOwner | QFile::WriteOwner);
    const QString folder = home.configDir();

    int cutMidWrite = 0;
    for (int round = 0; round < 12; ++round) {
        CreationWatch watch(folder);
        QProcess driver;
        driver.start(QStringLiteral(CONFIG_SAVE_DRIVER), {QStringLiteral("loop"), folder});
        ASSERT_TRUE(driver.waitForStarted());
        // Cut the first, second or third save right after its temporary file appears.
        QString temporary;
        for (int save = 0; save <= round % 3; ++save)
            temporary = watch.next(QStringLiteral(".tmp"));
        ASSERT_FALSE(temporary.isEmpty())
            << "the driver wrote nothing: " << driver.readAllStandardError().toStdString();
        ::kill(pid_t(driver.processId()), SIGKILL);
        ASSERT_TRUE(driver.waitForFinished());
        cutMidWrite += QDir(folder).exists(temporary) ? 1 : 0;
        // The next save removed what the previous cut left: only this round's copy can remain.
        EXPECT_LE(temporaryCopies(folder).size(), 1) << "round " << round;

        QFile file(QDir(folder).filePath(kConfigName));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "round " << round;
        const lumivo::Json config = parsed(file.readAll());
        ASSERT_TRUE(config.is_object()) << "round " << round;
        EXPECT_EQ(config.value("CMS_AGENT_TOKEN", ""), "fault-test-token") << "round " << round;
        EXPECT_EQ(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), 0) << "round " << round;
    }
    RecordProperty("kills_inside_a_write", cutMidWrite);

    // The next start removes a copy the last cut left behind (one like it when the kill came
    // after the rename).
    if (temporaryCopies(folder).isEmpty())
        QFile::copy(QDir(folder).filePath(kConfigName),
                    QDir(folder).filePath(kConfigName + QStringLiteral(".0badf00d.tmp")));
    ASSERT_EQ(temporaryCopies(folder).size(), 1);
    QProcess start;
    start.start(QStringLiteral(CONFIG_SAVE_DRIVER), {QStringLiteral("start")});
    ASSERT_TRUE(start.waitForFinished(60'000));
    EXPECT_EQ(start.exitCode(), 0) << start.readAllStandardOutput().toStdString()
                                   << start.readAllStandardError().toStdString();
    EXPECT_EQ(temporaryCopies(folder), QStringList());
    QFile file(QDir(folder).filePath(kConfigName));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(parsed(file.readAll()).value("CMS_AGENT_TOKEN", ""), "fault-test-token");
}

struct FullDiskCase {
    const char* name;
    int bytesLeft; // free on the disk when the larger save starts
};

void PrintTo(const FullDiskCase& c, std::ostream* os)
{
    *os << c.name;
}

class ConfigFileOnFullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(ConfigFileOnFullDisk, FailedSaveKeepsThePreviousFileAndNoTemporaryFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a private tmpfs needs root";
    QTemporaryDir folder;
    QProcess driver;
    driver.start(QStringLiteral(CONFIG_SAVE_DRIVER),
                 {QStringLiteral("full-disk"), folder.path(), QString::number(GetParam().bytesLeft)});
    ASSERT_TRUE(driver.waitForFinished(20'000));
    const QString output = QString::fromUtf8(driver.readAllStandardOutput());
    ASSERT_EQ(driver.exitCode(), 0) << output.toStdString();

    EXPECT_TRUE(output.contains(QStringLiteral("first save done"))) << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("second save failed: ")) &&
                output.contains(QStringLiteral("No space left on device")))
        << output.toStdString();
    EXPECT_TRUE(output.contains(QStringLiteral("\nfiles: filler ") + kConfigName + QLatin1Char('\n')))
        << output.toStdString();
    const qsizetype at = output.indexOf(QStringLiteral("content: "));
    ASSERT_GE(at, 0);
    const lumivo::Json config = parsed(QByteArray::fromBase64(output.mid(at + 9).trimmed().toLatin1()));
    ASSERT_TRUE(config.is_object()) << output.toStdString();
    EXPECT_EQ(config.value("CMS_AGENT_TOKEN", ""), "fault-test-token");
    EXPECT_EQ(config.value("CMS_AGENT_VENUE_NAME", ""), "round 1");
}

INSTANTIATE_TEST_SUITE_P(Disk, ConfigFileOnFullDisk,
                         testing::Values(FullDiskCase{"NoRoomAtAll", 0}, FullDiskCase{"RoomForPartOfTheFile", 8192}),
                         [](const testing::TestParamInfo<FullDiskCase>& info) { return std::string(info.param.name); });

} // namespace
