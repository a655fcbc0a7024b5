// The self-update's download and verification of a 100 MB package from the reference server on
// loopback: time to download (with and without Content-Length), time to verify and unpack, and
// how far the agent's peak memory grows (the package is streamed to disk, never held in memory).
// The hand-over itself is recorded, not run.
#include "base/clock.h"
#include "l10n/tr.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform_override.h"
#include "recording_agent.h"
#include "server_process.h"
#include "test_support.h"
#include "update/updater.h"
#include "update_packages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace lumivo;

namespace {

// Kilobytes of a /proc/self/status line ("VmRSS", "VmHWM").
long statusKb(const char* key)
{
    // Returns the number from a line such as "VmRSS:   123456 kB": skipping the key and its colon,
    // trimming, and taking the first space-separated word gives 123456. It returns -1 when the
    // file can't be read or no line starts with the key.
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(qstrlen(key) + 1).trimmed().split(' ').first().toLong();
    return -1;
}

// Writing 5 to clear_refs makes the kernel set the peak resident size (VmHWM) back to the current
// one, so the next VmHWM read covers only what follows; if the file can't be opened, the peak of
// the whole process stays.
void resetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Stands in for the Linux platform while it lives: the constructor installs it through
// overridePlatform and the destructor clears that again. Starting the installer only records the
// time on the attached timer (-1 when none is attached), so the hand-over is timed but never run.
class HandoverRecorder : public LinuxPlatform {
public:
    HandoverRecorder() { overridePlatform(this); }
    ~HandoverRecorder() override { overridePlatform(nullptr); }
    QCoro::Task<> startUpdateInstaller(const UpdateHandover&) override
    {
        handedOverAt = timer ? timer->elapsed() : -1;
        co_return;
    }
    const QElapsedTimer* timer = nullptr;
    qint64 handedOverAt = -1;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir served;
    const qsizetype size = 100 * 1024 * 1024;
    {
        // 100 MiB of pseudo-random bytes from a fixed seed, so the package does not shrink when
        // zipped and is the same every run; fillRange takes a count of 32-bit words, hence size /
        // 4.
        QByteArray payload(size, Qt::Uninitialized);
        QRandomGenerator(1).fillRange(reinterpret_cast<quint32*>(payload.data()), size / 4);
        test::writeZip(served.filePath(QStringLiteral("p.zip")),
                       {{QStringLiteral("agent/install_linux.sh"), "#!/bin/bash\n", {}, 0755},
                        {QStringLiteral("agent/lib/payload.bin"), payload}});
    }
    if (!test::signWithTestKey(served.filePath(QStringLiteral("p.zip")), QStringLiteral("release_test"))) {
        std::fprintf(stderr, "minisign failed\n");
        return 1;
    }
    mgmt_test::ServerProcess server;
    QString error;
    if (!server.start({QStringLiteral("--update-dir"), served.path()}, error)) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return 1;
    }
    const double packageMb = QFileInfo(served.filePath(QStringLiteral("p.zip"))).size() / 1048576.0;

    // Two rounds, each with a fresh agent, recorder and updater: the plain URL, then the same URL
    // with ?stream=1, which the printout labels as the download without Content-Length.
    for (const char* query : {"", "?stream=1"}) {
        test::RecordingAgent agent;
        agent.record.emplace();
        HandoverRecorder recorder;
        QElapsedTimer timer;
        qint64 downloadedAt = -1;
        int exits = 0;
        update::HttpClients clients{[] {
                                        auto client = std::make_unique<QNetworkAccessManager>();
                                        client->setAutoDeleteReplies(false);
                                        return client;
                                    },
                                    [](const AgentConfig&, QNetworkReply*) {}};
        Updater updater(agent, clients, test::testPublicKey(QStringLiteral("release_test")), [&] { ++exits; });
        // The first notification whose update status equals that translated text is taken as the
        // end of the download; later notifications leave the time as it is.
        agent.onNotify = [&] {
            if (downloadedAt < 0 && updater.state().updateStatus &&
                *updater.state().updateStatus == lumivo::tr("설치 중 — 곧 재시작됩니다…"))
                downloadedAt = timer.elapsed();
        };
        recorder.timer = &timer;
        // Resident size is read before the peak is reset, so the growth is this round's peak over
        // where the round started.
        const long rssBefore = statusKb("VmRSS");
        resetPeakRss();
        timer.start();
        const QString url = server.baseUrl() + QStringLiteral("/updates/p.zip") + QString::fromLatin1(query);
        test::run(updater.installUpdate({{"url", url.toStdString()}}));
        const qint64 total = timer.elapsed();
        const long peak = statusKb("VmHWM");
        // Verification time is the hand-over time minus the download time.
        std::printf("package %.1f MB%s: download %lld ms, signature + entry check + unzip %lld ms (total %lld ms); "
                    "RSS before %ld KB, peak %ld KB, growth %ld KB\n",
                    packageMb, query[0] ? " without Content-Length" : " with Content-Length",
                    static_cast<long long>(downloadedAt), static_cast<long long>(recorder.handedOverAt - downloadedAt),
                    static_cast<long long>(total), rssBefore, peak, peak - rssBefore);
        // Waits until the updater has called its exit callback once, so the next round starts only
        // after this one has finished.
        test::waitUntil([&] { return exits == 1; });
    }
    return 0;
}
