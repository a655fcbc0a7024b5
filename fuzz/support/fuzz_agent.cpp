#include "fuzz_agent.h"

#include "app/remote_agent.h"
#include "base/agent_config.h"
#include "base/background_tasks.h"
#include "base/clock.h"
#include "base/errors.h"
#include "channel/system_channel.h"
#include "platform/linux/linux_platform.h"
#include "platform/platform.h"
#include "platform/platform_override.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumivo::fuzz {
namespace {

// A new network namespace (as root, or as this user's own root in a new user namespace) with its
// loopback up. Anything else the agent tries to reach is unreachable.
void isolateNetwork()
{
    if (unshare(CLONE_NEWNET) != 0 && unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
        std::fprintf(stderr, "fuzz: cannot enter a network namespace of its own (%s); refusing to run "
                             "the agent's commands on the machine's network\n", std::strerror(errno));
        std::abort();
    }
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (sock < 0 || ioctl(sock, SIOCGIFFLAGS, &request) != 0 ||
        (request.ifr_flags |= IFF_UP, ioctl(sock, SIOCSIFFLAGS, &request) != 0))
        std::fprintf(stderr, "fuzz: loopback stays down (%s)\n", std::strerror(errno));
    if (sock >= 0)
        close(sock);
}

class EmptyProcessTable : public ProcessTable {
public:
    QCoro::Task<std::optional<qint64>> pidByName(const QString&) override { co_return std::nullopt; }
    QCoro::Task<std::optional<qint64>> pidByCommandLine(const QString&) override { co_return std::nullopt; }
    QCoro::Task<bool> killByName(const QString&) override { co_return false; }
    QCoro::Task<bool> killPid(qint64) override { co_return false; }
};

// The Linux platform with every action on the machine itself taken away.
class HarmlessPlatform : public LinuxPlatform {
public:
    AutostartOutcome ensureAutostart(const AutostartContext&) override { return AutostartOutcome::NotApplicable; }
    bool handOverToService(const QString&) override { return false; }
    void stopKeepAlive(const QString&) override {}
    bool startPower(PowerAction) override { return true; }
    void openExternalUrl(const QString&) override {}
    QCoro::Task<> disableSleep() override { throw StateError(QStringLiteral("not while fuzzing")); }
    QCoro::Task<> captureScreenToFile(const QString&, std::optional<DisplayRect>, double) override
    {
        throw StateError(QStringLiteral("not while fuzzing"));
    }
    std::unique_ptr<ProcessTable> processTable() override { return std::make_unique<EmptyProcessTable>(); }
    QCoro::Task<> startUpdateInstaller(const UpdateHandover&) override
    {
        throw StateError(QStringLiteral("not while fuzzing"));
    }
};

} // namespace

namespace {

struct AgentState {
    HarmlessPlatform platform;
    SystemChannel channel;
    std::unique_ptr<RemoteAgent> agent;
};
AgentState* g_agent = nullptr;

} // namespace

FuzzAgent::FuzzAgent()
{
    isolateNetwork();
    initApplication();
    AgentClock::instance().setDelayScale(0.0001);
    Json config = {{"CMS_AGENT_DEVICE_ID", kDeviceId},
                   {"CMS_AGENT_TOKEN", kToken},
                   {"CMS_AGENT_API_URL", "http://127.0.0.1:9"},
                   {"CMS_AGENT_BIND", "127.0.0.1"},
                   {"CMS_AGENT_PORT", "0"},
                   {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                   {"CMS_AGENT_RELAY_ENABLED", "0"},
                   {"CMS_AGENT_COMMAND_ENABLED", "0"},
                   {"CMS_AGENT_REACHABILITY_TARGETS", "127.0.0.1:9"},
                   {"CMS_AGENT_TRACEROUTE_TARGET", "127.0.0.1"},
                   {"CMS_AGENT_PUBLIC_IP_URL", "http://127.0.0.1:9"},
                   {"CMS_AGENT_SSDP_GROUP", "127.0.0.1:9"}};
    QDir().mkpath(configFolder());
    QFile file(QDir(configFolder()).filePath(QLatin1String(kConfigFileName)));
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray::fromStdString(config.dump())) < 0)
        std::abort();
    file.close();
    g_agent = new AgentState; // lives as long as the process: the fuzzer never tears down
    overridePlatform(&g_agent->platform);
    g_agent->agent = std::make_unique<RemoteAgent>(g_agent->channel);
    runTask(g_agent->agent->start());
    settle();
    // libFuzzer ends a finished run with exit(0): tearing down Qt's network threads under a live
    // agent crashes then, so the process leaves at once. Crashes, time-outs and leaks found while
    // fuzzing leave through libFuzzer's own _Exit and keep their status.
    std::atexit([] {
        std::fflush(nullptr);
        std::_Exit(0);
    });
}

FuzzAgent& FuzzAgent::instance()
{
    static FuzzAgent* self = new FuzzAgent;
    return *self;
}

RemoteAgent& FuzzAgent::agent() { return *g_agent->agent; }
SystemChannel& FuzzAgent::channel() { return g_agent->channel; }
void FuzzAgent::setHost(HostHandler* host) { g_agent->channel.setHostHandler(host); }

void FuzzAgent::settle()
{
    // Long waits (a delayed power sequence, a listening window) run on while later inputs go on.
    g_agent->agent->background().waitIdle(std::chrono::milliseconds(50));
    QGuiApplication::processEvents();
}

} // namespace lumivo::fuzz
