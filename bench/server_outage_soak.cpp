// The management server killed (SIGKILL) and started again, over and over, while the agent polls
// and holds the relay. Per outage the agent must reconnect (a new relay hello), note exactly one
// "server unreachable" and one "server back" entry, and run the command queued right before the
// kill once the server is back (the server keeps its queue in a state file, as a real one keeps it
// in its database). Prints the agent's RSS and open descriptors after warm-up and at the end.
// Runs in a private network namespace (root), delays at a fraction of their product length (the
// connection time-out too: too small a fraction on a busy machine turns slow connects into outages).
// Usage: server_outage_soak [outages] [delay scale]   (defaults 100 and 0.2)
#include "app/remote_agent.h"
#include "base/clock.h"
#include "base/history.h"
#include "channel/system_channel.h"
#include "http_client.h"
#include "private_network.h"
#include "server_process.h"
#include "test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <string>

using namespace lumivo;
using mgmt_test::Json;

namespace {

long rssKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

qsizetype openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
}

int countHistory(const RemoteAgent& agent, const QString& prefix)
{
    int n = 0;
    for (const AgentHistoryEntry& entry : agent.history())
        n += entry.message.startsWith(prefix) ? 1 : 0;
    return n;
}

struct Soak {
    QTemporaryDir stateDir;
    QString stateFile = stateDir.filePath(QStringLiteral("state.json"));
    mgmt_test::ServerProcess server;
    std::unique_ptr<mgmt_test::HttpClient> admin;
    quint16 port = 0;
    QString deviceId;

    bool startServer(QString& error)
    {
        QStringList arguments = {QStringLiteral("--state-file"),    stateFile,
                                 QStringLiteral("--poll-interval"), QStringLiteral("2"),
                                 QStringLiteral("--port"),          QString::number(port)};
        if (!server.start(arguments, error))
            return false;
        port = server.port();
        admin = std::make_unique<mgmt_test::HttpClient>(server.baseUrl());
        return true;
    }

    Json device() { return admin->get(QStringLiteral("/admin/devices/") + deviceId).json; }

    // The state of a command as the killed server left it in its file.
    std::string keptState(const Json& id)
    {
        QFile file(stateFile);
        file.open(QIODevice::ReadOnly);
        const Json state = Json::parse(file.readAll().toStdString(), nullptr, false);
        if (state.is_object())
            for (const Json& command : state["commands"])
                if (command["id"] == id)
                    return command.value("state", "");
        return "absent";
    }
};

} // namespace

int main(int argc, char** argv)
{
    std::string networkError;
    if (!test::enterPrivateNetwork(networkError)) {
        std::fprintf(stderr, "server_outage_soak: %s\n", networkError.c_str());
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The notes are counted by their Korean source text: the agent speaks the system's language.
    qputenv("LC_MESSAGES", "ko_KR.UTF-8");
    QGuiApplication app(argc, argv);
    const int outages = argc > 1 ? std::atoi(argv[1]) : 100;
    AgentClock::instance().setDelayScale(argc > 2 ? std::atof(argv[2]) : 0.2);

    test::TempHome home;
    Soak soak;
    QString error;
    if (!soak.startServer(error)) {
        std::fprintf(stderr, "server_outage_soak: the server did not start: %s\n", qPrintable(error));
        return 2;
    }
    soak.admin->post(QStringLiteral("/admin/install-codes"), {{"code", "SOAK-1"}});
    const mgmt_test::Reply paired =
        soak.admin->post(QStringLiteral("/agent/pair-by-install-code"), {{"installCode", "SOAK-1"}, {"deviceId", ""}});
    soak.deviceId = QString::fromStdString(paired.json.value("deviceId", ""));
    home.writeConfig(
        QByteArray::fromStdString(Json({{"CMS_AGENT_API_URL", soak.server.baseUrl().toStdString()},
                                        {"CMS_AGENT_REMOTE_MODE", "external"},
                                        {"CMS_AGENT_INTERNAL_API_URL", soak.server.baseUrl().toStdString()},
                                        {"CMS_AGENT_UPDATE_MANIFEST_URL", ""},
                                        {"CMS_AGENT_BIND", "127.0.0.1"},
                                        {"CMS_AGENT_PORT", "0"},
                                        {"CMS_AGENT_POLL_INTERVAL", "2"},
                                        {"CMS_AGENT_DEVICE_ID", soak.deviceId.toStdString()},
                                        {"CMS_AGENT_TOKEN", paired.json.value("token", "")}})
                                      .dump()));
    SystemChannel channel;
    auto agent = std::make_unique<RemoteAgent>(channel);
    test::run(agent->start());

    const QString offline = QStringLiteral("서버에 연결할 수 없습니다");
    const QString online = QStringLiteral("서버 연결 복구됨");
    const QString relayUp = QStringLiteral("Relay 연결됨");
    int failures = 0, queuedAtKill = 0, inFlightAtKill = 0, lost = 0;
    long warmRss = 0, maxRss = 0;
    qsizetype warmFds = 0, maxFds = 0;
    QElapsedTimer outageTime;
    qint64 longestRecoveryMs = 0, totalRecoveryMs = 0;
    const int warmUp = std::min(10, outages / 2);
    for (int outage = 1; outage <= outages; ++outage) {
        if (!test::waitUntil([&] { return soak.device().value("relayConnected", false); }, std::chrono::seconds(20))) {
            std::fprintf(stderr, "outage %d: the relay is not connected before the kill\n", outage);
            return 1;
        }
        agent->clearHistory();
        // Queued for the next poll, then the kill at once; the killed server's file tells whether it was
        // still queued (a poll may have taken it in between: then it was in flight, not queued).
        const Json id =
            soak.admin
                ->post(QStringLiteral("/admin/commands"),
                       {{"deviceId", soak.deviceId.toStdString()}, {"type", "files.list"}, {"road", "poll"}})
                .json["id"];
        soak.server.kill();
        const std::string kept = soak.keptState(id);
        queuedAtKill += kept == "queued" ? 1 : 0;
        inFlightAtKill += kept == "sent" ? 1 : 0;
        outageTime.start();
        const bool noticed =
            test::waitUntil([&] { return countHistory(*agent, offline) > 0; }, std::chrono::seconds(20));
        if (!soak.startServer(error)) {
            std::fprintf(stderr, "outage %d: the server did not start again: %s\n", outage, qPrintable(error));
            return 1;
        }
        const bool back = test::waitUntil(
            [&] {
                const Json device = soak.device();
                // A started server counts hellos from zero: any hello is the agent back on the relay.
                return countHistory(*agent, online) > 0 && device.value("helloCount", 0) > 0 &&
                       device.value("relayConnected", false);
            },
            std::chrono::seconds(20));
        const qint64 recoveryMs = outageTime.elapsed();
        longestRecoveryMs = std::max(longestRecoveryMs, recoveryMs);
        totalRecoveryMs += recoveryMs;
        const bool ran =
            kept != "queued" ||
            test::waitUntil(
                [&] {
                    return soak.admin->get(QStringLiteral("/admin/commands/") + QString::fromStdString(id.dump()))
                               .json.value("state", "") == "done";
                },
                std::chrono::seconds(20));
        lost += ran ? 0 : 1;
        // Let a few polls pass so a second note, if any, would show.
        test::spin(std::chrono::milliseconds(300));
        const int offlineNotes = countHistory(*agent, offline);
        const int onlineNotes = countHistory(*agent, online);
        if (!noticed || !back || offlineNotes != 1 || onlineNotes != 1 || !ran) {
            ++failures;
            std::fprintf(stderr, "outage %d: noticed %d, back %d, offline notes %d, online notes %d, command %s\n",
                         outage, noticed, back, offlineNotes, onlineNotes, ran ? "ran" : "LOST");
            for (const AgentHistoryEntry& entry : agent->history())
                std::fprintf(stderr, "  history: %s %s\n", qPrintable(entry.level), qPrintable(entry.message));
        }
        if (outage == warmUp) {
            warmRss = rssKb();
            warmFds = openDescriptors();
        }
        if (outage > warmUp) {
            maxRss = std::max(maxRss, rssKb());
            maxFds = std::max(maxFds, openDescriptors());
        }
        if (outage % 10 == 0)
            std::printf("outage %d: RSS %ld kB, %lld descriptors, relay connections noted %d\n", outage, rssKb(),
                        static_cast<long long>(openDescriptors()), countHistory(*agent, relayUp));
        std::fflush(stdout);
    }
    const long endRss = rssKb();
    std::printf("outages: %d, failed: %d\n", outages, failures);
    std::printf("commands queued at the kill: %d, run after the restart: %d, lost: %d; in flight at the kill: %d\n",
                queuedAtKill, queuedAtKill - lost, lost, inFlightAtKill);
    std::printf("kill to reconnected (relay hello and recovery note): mean %lld ms, longest %lld ms\n",
                static_cast<long long>(totalRecoveryMs / std::max(outages, 1)),
                static_cast<long long>(longestRecoveryMs));
    std::printf("RSS after %d outages (warm-up) %ld kB, highest since %ld kB, at the end %ld kB (%+ld kB)\n", warmUp,
                warmRss, maxRss, endRss, endRss - warmRss);
    std::printf("open descriptors after warm-up %lld, highest since %lld, at the end %lld\n",
                static_cast<long long>(warmFds), static_cast<long long>(maxFds),
                static_cast<long long>(openDescriptors()));
    agent.reset();
    return failures == 0 && lost == 0 ? 0 : 1;
}
