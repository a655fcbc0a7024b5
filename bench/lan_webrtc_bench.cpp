// The real agent executable in a network namespace of its own, on a private 1920 x 1080 Xvfb, as
// a LAN controller sees it: "webrtc.offer" sent to POST /command, headless Chromium as the
// controller's browser. Two measurements:
//   offer [rounds]    the time from sending the offer to holding the answer, per kind of ICE
//                     server in the offer: a STUN server that answers (a small one in this
//                     benchmark, reporting a NAT's public address), a STUN server and a TURN
//                     server that never answer, servers named by host names on a network without
//                     DNS (no DNS server, or one that never answers), and none at all (the
//                     agent's default STUN host, without DNS). Median and range of `rounds`.
//   growth [minutes]  one session with a box moving 30 times a second, for `minutes` (default
//                     30): the agent's CPU (percent of one core) and resident memory every 5
//                     minutes, and the frames the browser decoded meanwhile.
// The benchmark moves itself into a new network namespace first (root, `ip` from iproute2), so
// every packet stays inside it. Run: build/bench/lan_webrtc_bench offer 10
#include "chromium_peer.h"
#include "moving_box.h"
#include "network_namespace.h"
#include "process_figures.h"
#include "raw_http.h"
#include "test_support.h"
#include "webrtc_controller.h"
#include "x_client.h"
#include "xvfb.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

constexpr char kInsideVariable[] = "LUMIVO_BENCH_IN_NAMESPACE";
constexpr quint16 kAgentPort = 18791;
constexpr char kToken[] = "bench-token";
constexpr quint16 kStunPort = 3478;
constexpr quint16 kSilentPort = 3479;
constexpr quint16 kDnsPort = 53;
// The namespace's resolver asks its own loopback, where no DNS server listens unless a case starts
// one that never answers.
constexpr char kResolverConfig[] = "nameserver 127.0.0.1\n";
// What the answering STUN server reports as the caller's address: a NAT's public side.
constexpr char kMappedAddress[] = "203.0.113.7";

std::string loadAverage()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Runs the event loop for `duration` without polling.
void idle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// A UDP socket on every address of the namespace; the server thread reads it until stopped.
class UdpServer {
public:
    UdpServer(quint16 port, bool answer) : m_answer(answer)
    {
        m_socket = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_ANY);
        if (m_socket < 0 || bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot bind UDP port " + std::to_string(port));
        timeval wake{0, 100'000}; // so a stop is noticed
        setsockopt(m_socket, SOL_SOCKET, SO_RCVTIMEO, &wake, sizeof wake);
        m_thread = std::thread([this] { serve(); });
    }
    ~UdpServer()
    {
        m_stop = true;
        m_thread.join();
        close(m_socket);
    }
    UdpServer(const UdpServer&) = delete;
    UdpServer& operator=(const UdpServer&) = delete;

    int requests() const { return m_requests; }

private:
    void serve()
    {
        std::uint8_t packet[1500];
        while (!m_stop) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n =
                recvfrom(m_socket, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 20)
                continue;
            ++m_requests;
            // A Binding request (type 0x0001) gets its success response.
            if (!m_answer || packet[0] != 0x00 || packet[1] != 0x01)
                continue;
            const std::vector<std::uint8_t> response = bindingResponse(packet, from.sin_port);
            sendto(m_socket, response.data(), response.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    }

    // The public address and the caller's port: as XOR-MAPPED-ADDRESS with a FINGERPRINT to a request
    // with the magic cookie, as the classic MAPPED-ADDRESS to one without (libnice asks servers in the
    // classic form, which every server understands).
    static std::vector<std::uint8_t> bindingResponse(const std::uint8_t* request, std::uint16_t portNetworkOrder)
    {
        const bool cookie = request[4] == 0x21 && request[5] == 0x12 && request[6] == 0xa4 && request[7] == 0x42;
        std::vector<std::uint8_t> m = {0x01, 0x01, 0x00, static_cast<std::uint8_t>(cookie ? 20 : 12)};
        m.insert(m.end(), request + 4, request + 20); // cookie and transaction, or the classic 16-byte id
        in_addr mapped{};
        inet_pton(AF_INET, kMappedAddress, &mapped);
        std::uint16_t port = ntohs(portNetworkOrder);
        std::uint32_t address = ntohl(mapped.s_addr);
        if (cookie) {
            port ^= 0x2112;
            address ^= 0x2112a442u;
        }
        const std::uint8_t attribute[] = {0x00,
                                          static_cast<std::uint8_t>(cookie ? 0x20 : 0x01),
                                          0x00,
                                          0x08,
                                          0x00,
                                          0x01,
                                          static_cast<std::uint8_t>(port >> 8),
                                          static_cast<std::uint8_t>(port),
                                          static_cast<std::uint8_t>(address >> 24),
                                          static_cast<std::uint8_t>(address >> 16),
                                          static_cast<std::uint8_t>(address >> 8),
                                          static_cast<std::uint8_t>(address)};
        m.insert(m.end(), attribute, attribute + sizeof attribute);
        if (!cookie)
            return m;
        const std::uint32_t crc =
            static_cast<std::uint32_t>(crc32(0, m.data(), static_cast<uInt>(m.size()))) ^ 0x5354554eu;
        const std::uint8_t fingerprint[] = {0x80,
                                            0x28,
                                            0x00,
                                            0x04,
                                            static_cast<std::uint8_t>(crc >> 24),
                                            static_cast<std::uint8_t>(crc >> 16),
                                            static_cast<std::uint8_t>(crc >> 8),
                                            static_cast<std::uint8_t>(crc)};
        m.insert(m.end(), fingerprint, fingerprint + sizeof fingerprint);
        return m;
    }

    const bool m_answer;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_requests{0};
    std::thread m_thread;
};

// The namespace's address beside loopback (the veth end NonLoopbackAddress made).
QString siteAddress()
{
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address.toString();
    }
    return {};
}

class AgentUnderTest {
public:
    explicit AgentUnderTest(const std::string& display)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display));
        env.remove(QStringLiteral("QT_QPA_PLATFORM")); // the banner draws on the Xvfb, as on a kiosk
        const std::pair<const char*, QString> settings[] = {
            {"CMS_AGENT_BIND", QStringLiteral("127.0.0.1")},
            {"CMS_AGENT_PORT", QString::number(kAgentPort)},
            {"CMS_AGENT_UPDATE_MANIFEST_URL", QString()},
            {"CMS_AGENT_API_URL", QStringLiteral("http://127.0.0.1:9")},
            {"CMS_AGENT_RELAY_ENABLED", QStringLiteral("0")},
            {"CMS_AGENT_COMMAND_ENABLED", QStringLiteral("0")},
            {"CMS_AGENT_REACHABILITY_TARGETS", QStringLiteral("127.0.0.1:47654")},
            {"CMS_AGENT_DEVICE_ID", QStringLiteral("bench")},
            {"CMS_AGENT_TOKEN", QString::fromLatin1(kToken)},
            {"CMS_AGENT_CONSENT_REQUIRED", QStringLiteral("0")},
        };
        for (const auto& [name, value] : settings)
            env.insert(QString::fromLatin1(name), value);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral(LUMIVO_HOST_BINARY), {});
        const QString listening = QStringLiteral("LAN API http://127.0.0.1:%1 ").arg(kAgentPort);
        if (!waitUntil([&] { return output().contains(listening) || m_process.state() == QProcess::NotRunning; },
                       30s) ||
            !output().contains(listening))
            throw std::runtime_error("the agent did not start its LAN API: " + output().toStdString());
    }
    ~AgentUnderTest()
    {
        // LUMIVO_BENCH_AGENT_LOG=<file> keeps what the agent printed (GST_DEBUG and the like).
        if (const QByteArray log = qgetenv("LUMIVO_BENCH_AGENT_LOG"); !log.isEmpty()) {
            std::ofstream file(log.toStdString());
            file << output().toStdString();
        }
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    const QString& output()
    {
        m_output += QString::fromLocal8Bit(m_process.readAll());
        return m_output;
    }
    qint64 pid() const { return m_process.processId(); }

    // CPU seconds so far, from /proc.
    double cpuSeconds() const { return bench::cpuSecondsOf(pid()); }

    // A status line of /proc (such as "VmRSS" or "Threads"), its first number.
    long status(const std::string& key) const
    {
        std::ifstream file("/proc/" + std::to_string(pid()) + "/status");
        for (std::string line; std::getline(file, line);) {
            if (line.rfind(key + ":", 0) == 0)
                return std::stol(line.substr(key.size() + 1));
        }
        return -1;
    }

    // POST /command; answers the status, the body and the time to the whole answer.
    struct Reply {
        int status = 0;
        Json body;
        double ms = 0;
    };
    Reply command(const char* type, const Json& payload)
    {
        const Json command{{"type", type}, {"payload", payload}};
        const QByteArray request =
            httpRequest("POST", "/command", QByteArray::fromStdString(command.dump()),
                        {QByteArray("X-Token: ") + kToken, QByteArrayLiteral("Content-Type: application/json")});
        QElapsedTimer clock;
        clock.start();
        const RawAnswer answer = rawHttp(kAgentPort, request, 60000);
        Reply reply;
        reply.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        reply.status = answer.status;
        reply.body = Json::parse(answer.body.toStdString(), nullptr, false);
        return reply;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QString m_output;
};

Json offerPayload(const QString& sdp, const Json& iceServers)
{
    Json payload = Json::object();
    payload["sdp"] = Json{{"sdp", sdp.toStdString()}, {"type", "offer"}};
    payload["canControl"] = false;
    payload["display"] = 1;
    payload["iceServers"] = iceServers;
    payload["requesterName"] = "bench controller";
    return payload;
}

std::string candidateTypes(const Json& body)
{
    std::string types;
    for (const Json& type : body["result"].value("candidateTypes", Json::array())) {
        if (!types.empty())
            types += ',';
        types += type.get<std::string>();
    }
    return types;
}

int measureOffers(AgentUnderTest& agent, WebRtcController& controller, int rounds)
{
    const QString site = siteAddress();
    UdpServer stun(kStunPort, true);
    UdpServer silent(kSilentPort, false);
    const QString stunUrl = QStringLiteral("stun:%1:%2").arg(site).arg(kStunPort);
    const QString silentUrl = QStringLiteral("stun:%1:%2").arg(site).arg(kSilentPort);
    const QString turnUrl = QStringLiteral("turn:%1:%2?transport=udp").arg(site).arg(kSilentPort);
    const Json namedServers = Json::array(
        {{{"urls", "stun:stun.kiosk-site.example:3478"}},
         {{"urls", "turn:turn.kiosk-site.example:3478?transport=udp"}, {"username", "u"}, {"credential", "p"}}});
    struct Case {
        const char* label;
        Json servers;
        bool silentDns = false;
        std::vector<double> ms = {};
        std::string types = {};
    };
    std::vector<Case> cases = {
        {"STUN server answering", Json::array({{{"urls", stunUrl.toStdString()}}})},
        {"STUN server not answering", Json::array({{{"urls", silentUrl.toStdString()}}})},
        {"STUN + TURN not answering",
         Json::array({{{"urls", silentUrl.toStdString()}},
                      {{"urls", turnUrl.toStdString()}, {"username", "u"}, {"credential", "p"}}})},
        {"STUN + TURN by name, no DNS server", namedServers},
        {"STUN + TURN by name, DNS server not answering", namedServers, true},
        {"no STUN/TURN server named (agent's default)", Json::array()},
    };
    int dnsQueries = 0;

    // The first offer of the process starts GStreamer's plugins: left out, as a warm-up.
    const auto warmUp = agent.command("webrtc.offer", offerPayload(controller.createOffer(), cases[0].servers));
    std::printf("%-46s %.0f ms (status %d)\n", "first offer of the process (warm-up)", warmUp.ms, warmUp.status);
    for (int round = 0; round < rounds; ++round) {
        for (Case& c : cases) {
            std::optional<UdpServer> dns;
            if (c.silentDns)
                dns.emplace(kDnsPort, false);
            const QString offer = controller.createOffer();
            const auto reply = agent.command("webrtc.offer", offerPayload(offer, c.servers));
            if (reply.status != 200) {
                std::printf("%s: status %d %s\n", c.label, reply.status, reply.body.dump().c_str());
                return 1;
            }
            c.ms.push_back(reply.ms);
            c.types = candidateTypes(reply.body);
            agent.command("webrtc.bye", Json::object());
            if (dns)
                dnsQueries += dns->requests();
        }
    }
    for (Case& c : cases) {
        std::sort(c.ms.begin(), c.ms.end());
        std::printf("%-46s median %.0f ms, min %.0f, max %.0f (%zu offers; candidates %s)\n", c.label,
                    c.ms[c.ms.size() / 2], c.ms.front(), c.ms.back(), c.ms.size(), c.types.c_str());
    }
    std::printf(
        "STUN requests seen: answering server %d, silent port %d; DNS queries seen by the silent DNS server %d\n",
        stun.requests(), silent.requests(), dnsQueries);
    return 0;
}

int measureGrowth(AgentUnderTest& agent, WebRtcController& controller, XClient& x, int minutes)
{
    UdpServer stun(kStunPort, true);
    const QString stunUrl = QStringLiteral("stun:%1:%2").arg(siteAddress()).arg(kStunPort);
    const auto reply = agent.command(
        "webrtc.offer", offerPayload(controller.createOffer(), Json::array({{{"urls", stunUrl.toStdString()}}})));
    if (reply.status != 200) {
        std::printf("offer failed: status %d %s\n", reply.status, reply.body.dump().c_str());
        return 1;
    }
    controller.acceptAnswer(QString::fromStdString(reply.body["result"]["sdp"].value("sdp", "")));
    const QSize size = controller.waitForFrames(1);
    std::printf("session up: %dx%d, codec answered %s\n", size.width(), size.height(),
                reply.body.dump().find("H264/90000") != std::string::npos ? "H.264" : "VP8");

    bench::MovingBox mover(x);
    mover.start();
    idle(10s); // the encoder and the browser settle

    std::printf("%-8s %-10s %-10s %-8s %-10s %s\n", "minute", "agent CPU", "RSS MB", "threads", "decoded", "load");
    const auto sample = [&](const char* label, double cpuPercent, int decodedFps) {
        std::printf("%-8s %-10s %-10.1f %-8ld %-10s %s\n", label,
                    cpuPercent < 0 ? "-" : (std::to_string(static_cast<int>(cpuPercent + 0.5)) + " %").c_str(),
                    agent.status("VmRSS") / 1024.0, agent.status("Threads"),
                    decodedFps < 0 ? "-" : (std::to_string(decodedFps) + " fps").c_str(), loadAverage().c_str());
        std::fflush(stdout);
    };
    sample("0", -1, -1);
    constexpr auto kPeriod = 5min;
    const int periods = std::max(1, minutes / 5);
    for (int period = 1; period <= periods; ++period) {
        const double cpuBefore = agent.cpuSeconds();
        const int decodedBefore = controller.inboundVideo().value("framesDecoded", 0);
        QElapsedTimer clock;
        clock.start();
        idle(minutes < 5 ? std::chrono::milliseconds(std::chrono::minutes(minutes)) : kPeriod);
        const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
        const int decoded = controller.inboundVideo().value("framesDecoded", 0) - decodedBefore;
        sample(std::to_string(period * 5).c_str(), (agent.cpuSeconds() - cpuBefore) / seconds * 100,
               static_cast<int>(decoded / seconds + 0.5));
    }
    mover.stop();
    agent.command("webrtc.bye", Json::object());
    return 0;
}

// Runs this program again inside a new network namespace and answers its exit code. Names are
// looked up there from the namespace's own loopback, where no DNS server listens (but the one a
// case starts): the site network has no DNS, and no lookup leaves the namespace.
int runInNamespace(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    NetworkNamespace ns(QStringLiteral("rtcbench"));
    if (!ns.created() || !ns.setResolverConfig(kResolverConfig)) {
        std::fprintf(stderr, "bench: no network namespace: %s\n", qPrintable(NetworkNamespace::unavailableReason()));
        return 1;
    }
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const int code = ns.execInside(QCoreApplication::applicationFilePath(), arguments, kInsideVariable);
    return code < 0 ? 1 : code;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet(kInsideVariable))
        return runInNamespace(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "offer";
    if (mode != "offer" && mode != "growth") {
        std::fprintf(stderr, "usage: lan_webrtc_bench offer [rounds] | growth [minutes]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    try {
        NonLoopbackAddress lan; // WebRTC and Chromium need an address beside loopback
        if (!lan.unavailableReason().isEmpty())
            throw std::runtime_error(lan.unavailableReason().toStdString());
        Xvfb xvfb;
        XClient x(xvfb.display());
        x.warpPointer(5, 1075);
        x.addWindow(0, 0, 1920, 1080, 0x304050);
        x.sync();
        AgentUnderTest agent(xvfb.display());
        ChromiumPeer browser;
        WebRtcController controller(browser);
        std::printf("The agent executable in its own network namespace, LAN API POST /command, 1920x1080 Xvfb, "
                    "headless Chromium; %d cores, load %s\n",
                    static_cast<int>(std::thread::hardware_concurrency()), loadAverage().c_str());
        if (mode == "offer")
            return measureOffers(agent, controller, argc > 2 ? std::max(1, std::atoi(argv[2])) : 10);
        return measureGrowth(agent, controller, x, argc > 2 ? std::max(1, std::atoi(argv[2])) : 30);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench: %s\n", e.what());
        return 1;
    }
}
