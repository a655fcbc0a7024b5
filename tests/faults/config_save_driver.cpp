// Saves the agent's configuration the way pairing and the settings do, for the fault tests:
//   config_save_driver loop FOLDER       saves over and over (a large member keeps each write busy
//                                        long enough to be cut), printing "saved N" after each save
//   config_save_driver full-disk FOLDER LEFT
//                                        mounts a small tmpfs on FOLDER in a mount namespace of its
//                                        own (root), saves once, fills the disk until LEFT bytes are
//                                        free and saves something larger; prints what happened
//   config_save_driver start             starts the agent once under $HOME (a configuration that
//                                        stays on this machine) and prints its status
#include "app/agent_status.h"
#include "app/remote_agent.h"
#include "base/agent_config.h"
#include "base/errors.h"
#include "channel/system_channel.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <qcorotask.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>

using namespace lumivo;

namespace {

const char* const kToken = "fault-test-token";

ConfigUpdates round(long n, qsizetype padding)
{
    return {{QString::fromLatin1(configkey::deviceId), "fault-test-device"},
            {QString::fromLatin1(configkey::token), kToken},
            {QString::fromLatin1(configkey::venueName), "round " + std::to_string(n)},
            {QString::fromLatin1(configkey::deviceName), std::string(size_t(padding), 'x')}};
}

int saveForever(const QString& folder)
{
    for (long n = 1;; ++n) {
        AgentConfig::savePairing(folder, round(n, 256 << 10));
        std::printf("saved %ld\n", n);
        std::fflush(stdout);
    }
}

// The folder gets a tmpfs of its own that only this process sees, gone when it ends.
bool mountSmallDisk(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("lumivo-fault", path.constData(), "tmpfs", 0, "size=256k") != 0) {
        std::printf("no small disk: %s\n", std::strerror(errno));
        return false;
    }
    return true;
}

// Fills the disk until fewer than `left` bytes remain free.
void fillDisk(const QString& folder, qsizetype left)
{
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size())
        ;
    filler.close();
    filler.resize(filler.size() - left);
}

int saveOnFullDisk(const QString& folder, qsizetype left)
{
    if (!mountSmallDisk(folder))
        return 2;
    AgentConfig::savePairing(folder, round(1, 1000));
    std::printf("first save done\n");
    fillDisk(folder, left);
    try {
        AgentConfig::savePairing(folder, round(2, 64 * 1024));
        std::printf("second save done\n");
    } catch (const AgentError& error) {
        std::printf("second save failed: %s\n", error.what());
    }
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    std::printf("files: %s\n", files.join(QLatin1Char(' ')).toUtf8().constData());
    QFile file(QDir(folder).filePath(QLatin1String(kConfigFileName)));
    file.open(QIODevice::ReadOnly);
    std::printf("content: %s\n", file.readAll().toBase64().constData());
    return 0;
}

int startAgent()
{
    SystemChannel channel;
    RemoteAgent agent(channel);
    QCoro::waitFor(agent.start());
    std::printf("started: %s\n", qPrintable(statusText(agent.status())));
    return agent.status() == AgentStatus::Error ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 2 && QByteArray(argv[1]) == "start")
        return startAgent();
    if (argc < 3)
        return 2;
    const QString mode = QString::fromLocal8Bit(argv[1]);
    const QString folder = QString::fromLocal8Bit(argv[2]);
    if (mode == QLatin1String("loop"))
        return saveForever(folder);
    if (mode == QLatin1String("full-disk") && argc == 4)
        return saveOnFullDisk(folder, QByteArray(argv[3]).toLongLong());
    return 2;
}
