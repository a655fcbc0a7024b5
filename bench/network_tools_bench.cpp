// PJLink scan and Wake-on-LAN relay figures, in a private network namespace (root only):
//  1. scan of 127.0.0.0/24 with 3 simulated projectors and 251 refusing addresses: wall time and
//     the most client sockets open at once;
//  2. the same with timeoutMs 700 on a LAN where 250 addresses drop packets (no ARP answer) and a
//     neighbour namespace holds the 3 projectors;
//  3. wol_relay with an immediate send to a reachable agent: time until targetReachable.
// usage: network_tools_bench PJLINK_SIM_BINARY [runs]
#include "base/background_tasks.h"
#include "base/json.h"
#include "network/pjlink_commands.h"
#include "network/wol_relay.h"
#include "private_network.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <unistd.h>

#include <qcorotask.h>

using namespace lumivo;

namespace {

// Takes PJLink scan and Wake-on-LAN relay timings by driving the real pjlinkScan and wolRelay
// coroutines through a minimal AgentContext whose history, error and notification writes are
// discarded. One QuietAgent serves all three stages, which run in order in main: a loopback scan
// against simulator processes, a scan of a veth LAN built with ip commands, then relays verified
// against an in-process TCP server. Each scan goes through scanOnce, which samples socket counts
// while blocking on the coroutine, and report, which sorts the runs and prints min, median and
// max.
class QuietAgent : public AgentContext {
public:
    const AgentConfig* config() const override { return nullptr; }
    const AgentConfig& reloadConfig() override { return ensureConfig(); }
    const AgentConfig& ensureConfig() override
    {
        // A single default-constructed AgentConfig shared by every call; reloadConfig hands back
        // the same object.
        static AgentConfig record;
        return record;
    }
    void addHistory(const QString&, const QString&) override {}
    // Returns a member so the reference outlives the call; it stays empty because setLastError
    // discards its argument.
    const std::optional<QString>& lastError() const override { return m_none; }
    void setLastError(const std::optional<QString>&) override {}
    void notify() override {}

private:
    std::optional<QString> m_none;
};

int openSockets()
{
    int sockets = 0;
    // QDir::System is included because on Unix it also lists broken symlinks, and socket links
    // such as socket:[123] point at no real file.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& name : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files | QDir::AllEntries))
        sockets += QFile::symLinkTarget(fds.filePath(name)).contains(u"socket:") ? 1 : 0;
    return sockets;
}

bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // False when the process cannot start, runs past 10 s, or exits non-zero.
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

template <typename T> T await(QCoro::Task<T>&& task)
{
    // waitFor runs an event loop until the coroutine ends, so timers and sockets keep firing while
    // main blocks here.
    return QCoro::waitFor(std::move(task));
}

struct ScanFigures {
    double ms;
    int peakSockets;
    size_t found;
};

// Samples the open sockets on every turn of the event loop while the scan runs.
ScanFigures scanOnce(QuietAgent& agent, const Json& payload)
{
    // Sockets already open before the scan are subtracted, so peak counts only those opened during
    // it.
    const int baseline = openSockets();
    int peak = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, openSockets() - baseline); });
    // A zero interval fires on each pass of the event loop, which gives the sampling granularity.
    sampler.start(0);
    QElapsedTimer clock;
    clock.start();
    const Json result = await(pjlinkScan(agent, payload));
    const double ms = clock.nsecsElapsed() / 1e6;
    sampler.stop();
    return {ms, peak, result["projectors"].size()};
}

void report(const char* name, std::vector<ScanFigures> runs)
{
    // Sorting by time makes runs[size / 2] the median: 5 runs give index 2; 4 runs give the upper
    // of the middle two. The caller must pass at least one run.
    std::sort(runs.begin(), runs.end(), [](const auto& a, const auto& b) { return a.ms < b.ms; });
    int peak = 0;
    for (const auto& r : runs)
        peak = std::max(peak, r.peakSockets);
    std::printf("%s: runs %zu, wall ms min %.1f median %.1f max %.1f, peak client sockets %d, projectors found %zu\n",
                name, runs.size(), runs.front().ms, runs[runs.size() / 2].ms, runs.back().ms, peak, runs.front().found);
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (argc < 2) {
        std::fprintf(stderr, "usage (as root): network_tools_bench PJLINK_SIM_BINARY [runs]\n");
        return 2;
    }
    // Entered before anything else, so every later socket and ip command acts inside the private
    // namespace.
    if (!test::enterPrivateNetwork(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    QCoreApplication app(argc, argv);
    const QString sim = QString::fromLocal8Bit(argv[1]);
    // A count of 0 or a non-numeric argument gives atoi 0, which becomes 1.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    QuietAgent agent;

    // 1. Loopback: projectors answer, the other 251 addresses refuse at once.
    QProcess loopbackSims;
    loopbackSims.start(sim, {"--listen", "127.0.0.10", "--listen", "127.0.0.100", "--listen", "127.0.0.200"});
    // The simulator's first output is taken as the sign that it is listening; the output itself is
    // never read.
    if (!loopbackSims.waitForReadyRead(5000)) {
        std::fprintf(stderr, "simulator did not start\n");
        return 1;
    }
    std::vector<ScanFigures> loopback;
    for (int i = 0; i < runs; ++i)
        loopback.push_back(scanOnce(agent, {{"cidr", "127.0.0.0/24"}, {"timeoutMs", 700}, {"concurrency", 48}}));
    report("scan 127.0.0.0/24, 3 projectors, concurrency 48", loopback);
    loopbackSims.kill();
    loopbackSims.waitForFinished();

    // 2. A LAN whose other addresses never answer: the neighbour holds only the projectors.
    const QString ns = QStringLiteral("lnb-silent-%1").arg(::getpid());
    // The && chain stops at the first failing command; the namespace is deleted at the end whether
    // or not this succeeded.
    const bool lan = run("ip", {"netns", "add", ns}) &&
                     run("ip", {"link", "add", "scan0", "type", "veth", "peer", "name", "scan1", "netns", ns}) &&
                     run("ip", {"addr", "add", "10.88.0.254/24", "dev", "scan0"}) &&
                     run("ip", {"link", "set", "scan0", "up"}) && run("ip", {"-n", ns, "link", "set", "scan1", "up"}) &&
                     run("ip", {"-n", ns, "addr", "add", "10.88.0.10/24", "dev", "scan1"}) &&
                     run("ip", {"-n", ns, "addr", "add", "10.88.0.100/24", "dev", "scan1"}) &&
                     run("ip", {"-n", ns, "addr", "add", "10.88.0.200/24", "dev", "scan1"});
    if (lan) {
        QProcess lanSims;
        // ip netns exec starts the simulator inside the neighbour namespace, so it can bind the
        // addresses on scan1.
        lanSims.start("ip", {"netns", "exec", ns, sim, "--listen", "10.88.0.10", "--listen", "10.88.0.100", "--listen",
                             "10.88.0.200"});
        if (lanSims.waitForReadyRead(5000)) {
            std::vector<ScanFigures> silent;
            for (int i = 0; i < std::min(runs, 3); ++i)
                silent.push_back(scanOnce(agent, {{"cidr", "10.88.0.0/24"}, {"timeoutMs", 700}}));
            report("scan 10.88.0.0/24, 3 projectors, 250 silent, timeoutMs 700, concurrency 48", silent);
        }
        lanSims.kill();
        lanSims.waitForFinished();
    } else {
        std::fprintf(stderr, "could not build the silent LAN\n");
    }
    run("ip", {"netns", "del", ns});

    // 3. wol_relay to an agent that answers /ping.
    QTcpServer target;
    // Port 0 lets the system pick a free port, which is passed on as verifyPort.
    target.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&target, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = target.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                // Replies only to a read whose buffered data holds the blank line that ends the
                // headers; Content-Length 11 matches the body {"ok":true}.
                if (!socket->readAll().contains("\r\n\r\n"))
                    return;
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: "
                              "close\r\n\r\n{\"ok\":true}");
                socket->disconnectFromHost();
            });
            // The socket is also the connection's context object, so its lambda goes away with it.
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    BackgroundTasks background;
    std::vector<double> relay;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        const Json result = await(wolRelay(agent, background,
                                           {{"mac", "02:77:00:00:00:10"},
                                            {"broadcast", "127.255.255.255"},
                                            {"verifyHost", "127.0.0.1"},
                                            {"verifyPort", target.serverPort()}}));
        relay.push_back(clock.nsecsElapsed() / 1e6);
        // Slow or failed relays are still timed and kept in the figures; only a message is added.
        if (result["targetReachable"] != true)
            std::fprintf(stderr, "target not reachable: %s\n", result.dump().c_str());
    }
    std::sort(relay.begin(), relay.end());
    std::printf(
        "wol_relay immediate, target answering: runs %zu, ms to targetReachable min %.2f median %.2f max %.2f\n",
        relay.size(), relay.front(), relay[relay.size() / 2], relay.back());
    return 0;
}
