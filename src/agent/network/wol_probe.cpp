/*
 * Runs the Wake-on-LAN listening test. wolProbe picks the action; start reads this machine's MAC,
 * closes any earlier window, clears the last result, binds one UDP socket per configured port and
 * arms a single-shot timer. readDatagrams records the first datagram that parses as a magic
 * packet, and windowEnded closes the sockets when the timer fires. listening() is just "m_sockets
 * is not empty", while the received fields outlive the window, so "status" still reports the last
 * packet until the next start clears them. stateRecord turns these fields into the JSON answer.
 */
#include "network/wol_probe.h"

#include "base/clock.h"
#include "base/errors.h"
#include "l10n/tr.h"
#include "network/command_payload.h"
#include "network/magic_packet.h"
#include "network/network_identity.h"
#include "platform/platform.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QStringList>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>

namespace lumivo {

namespace {

// The window length is clamped to these bounds: an absent "seconds" gives 120, 5 becomes 10 and
// 1000 becomes 600.
constexpr qint64 kDefaultSeconds = 120;
constexpr qint64 kMinSeconds = 10;
constexpr qint64 kMaxSeconds = 600;

// An absent time becomes JSON null; a present one is converted to UTC before formatting, so every
// record shows the same zone whatever the local clock's.
Json isoUtc(const std::optional<QDateTime>& time)
{
    return time ? toJson(time->toUTC().toString(Qt::ISODateWithMs)) : Json();
}

// Builds the port list for the history line: {9, 7} with "/" gives "9/7".
QString joined(const QList<quint16>& ports, const QString& separator)
{
    QStringList texts;
    for (const quint16 port : ports)
        texts << QString::number(port);
    return texts.join(separator);
}

} // namespace

WolProbe::WolProbe(AgentContext& agent, QList<quint16> ports, MacSource myMac)
    : m_agent(agent), m_ports(std::move(ports)), m_myMac(std::move(myMac))
{
    // With no MAC source given, the lambda wraps macAddress(), so the MAC is read again on every
    // start and status.
    if (!m_myMac)
        m_myMac = [] { return macAddress(); };
}

WolProbe::~WolProbe() = default;

QCoro::Task<Json> WolProbe::wolProbe(Json payload)
{
    // The action is trimmed and lowercased, so " STOP " stops; any other word, or none, starts a
    // window.
    const QString action = memberText(payload, "action", QStringLiteral("start")).trimmed().toLower();
    if (action == u"stop") {
        // Stopping keeps the received fields, so the answer still shows what the closed window
        // caught.
        stop();
        co_return co_await wolProbeState();
    }
    if (action == u"status")
        co_return co_await wolProbeState();
    co_return co_await start(payload);
}

QCoro::Task<Json> WolProbe::wolProbeState()
{
    const std::optional<QString> mac = co_await m_myMac();
    co_return stateRecord(mac.value_or(QString()));
}

Json WolProbe::stateRecord(const QString& myMac) const
{
    const bool received = m_receivedAt.has_value();
    Json state = Json::object();
    state["listening"] = listening();
    state["startedAt"] = isoUtc(m_startedAt);
    state["received"] = received;
    state["receivedAt"] = isoUtc(m_receivedAt);
    state["from"] = toJson(m_from);
    state["targetMac"] = toJson(m_targetMac);
    state["port"] = m_port ? Json(*m_port) : Json();
    state["myMac"] = toJson(myMac);
    // forMe needs a recorded packet and compares its target with this machine's MAC only after
    // normalizeMac on both sides, so differently written forms of one address can match.
    state["forMe"] = received && m_targetMac && normalizeMac(*m_targetMac) == normalizeMac(myMac);
    return state;
}

void WolProbe::stop()
{
    // Destroying the timer means the old window's windowEnded never fires; stop writes no history
    // and leaves the result fields alone.
    m_timer.reset();
    for (auto& socket : m_sockets)
        socket->close();
    m_sockets.clear();
}

QCoro::Task<Json> WolProbe::start(const Json& payload)
{
    const int seconds =
        static_cast<int>(std::clamp(memberInt(payload, "seconds", kDefaultSeconds), kMinSeconds, kMaxSeconds));

    // Read first: from stopping the old window to opening the new one nothing may wait, or two
    // starts at once could both keep their sockets.
    const std::optional<QString> myMac = co_await m_myMac();
    const QString mac = myMac.value_or(QString());
    // Kept for readDatagrams, which runs from a signal and cannot await the MAC source.
    m_windowMac = mac;

    stop();
    // Clears the previous window's result so the new state record starts empty.
    m_startedAt = AgentClock::instance().nowLocal();
    m_receivedAt.reset();
    m_from.reset();
    m_targetMac.reset();
    m_port.reset();

    QList<quint16> bound;
    QStringList portErrors;
    bool refused = false;
    for (const quint16 port : m_ports) {
        auto socket = std::make_unique<QUdpSocket>();
        // ShareAddress with ReuseAddressHint lets the port be bound alongside other listeners. A
        // failed port is noted as "port: error" and the loop goes on; an access error marks the
        // failure as a permission refusal.
        if (!socket->bind(QHostAddress(QHostAddress::AnyIPv4), port,
                          QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
            portErrors << QStringLiteral("%1: %2").arg(port).arg(socket->errorString());
            refused = refused || socket->error() == QAbstractSocket::SocketAccessError;
            continue;
        }
        QUdpSocket* raw = socket.get();
        // The socket itself is the connection's context, so the connection ends with the socket;
        // the port is captured so the record can say where the packet arrived.
        QObject::connect(raw, &QUdpSocket::readyRead, raw, [this, raw, port] { readDatagrams(raw, port); });
        m_sockets.push_back(std::move(socket));
        bound << port;
    }
    if (bound.isEmpty()) {
        // With nothing bound no window exists, so the start time must not linger in the state
        // record.
        m_startedAt.reset();
        QString message = tr("WOL 수신 포트를 열 수 없습니다: {0}", portErrors.join(QStringLiteral(" / ")));
        // Linux keeps ports below 1024 for root; the installed agent runs as the logged-in user.
        if (refused && platform().osName() == u"linux")
            message += QStringLiteral(" — ") +
                       tr("포트 1024 미만을 열 권한이 없습니다. 실행 파일에 권한을 주세요: sudo setcap "
                          "cap_net_bind_service=+ep {0}",
                          QCoreApplication::applicationFilePath());
        throw StateError(message);
    }

    // Kept for windowEnded's "no packet" message.
    m_seconds = seconds;
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(m_timer.get(), &QTimer::timeout, m_timer.get(), [this] { windowEnded(); });
    // The wait goes through AgentClock's scaling, so a scaled clock shortens the window in real
    // time.
    m_timer->start(AgentClock::instance().scaled(std::chrono::seconds(seconds)));

    m_agent.addHistory(tr("WOL 패킷 수신 대기 시작 ({0}초, 포트 {1})", seconds, joined(bound, QStringLiteral("/"))));
    m_agent.notify();

    // The answer adds the ports actually bound and lists portErrors only when some port failed:
    // with 9 bound and 7 refused it carries ports [9] and one error.
    Json result = stateRecord(mac);
    Json ports = Json::array();
    for (const quint16 port : bound)
        ports.push_back(port);
    result["ports"] = ports;
    result["seconds"] = seconds;
    if (!portErrors.isEmpty()) {
        Json errors = Json::array();
        for (const QString& error : portErrors)
            errors.push_back(error.toStdString());
        result["portErrors"] = errors;
    }
    co_return result;
}

void WolProbe::readDatagrams(QUdpSocket* socket, quint16 port)
{
    // Every pending datagram is read, even after the first packet, so none stays queued on the
    // socket.
    while (socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        if (m_receivedAt)
            continue; // only the first packet of a window counts; the rest are drained
        // Datagrams that are not magic packets are dropped without ending the wait.
        const std::optional<QString> target = magicPacketTargetMac(datagram.data());
        if (!target)
            continue;
        m_receivedAt = AgentClock::instance().nowLocal();
        QHostAddress sender = datagram.senderAddress();
        bool v4 = false;
        const quint32 ip4 = sender.toIPv4Address(&v4);
        m_from = v4 ? QHostAddress(ip4).toString() : sender.toString();
        m_targetMac = *target;
        m_port = port;
        // With no MAC known for this window, every packet is logged as meant for another PC.
        if (!m_windowMac.isEmpty() && normalizeMac(*target) == normalizeMac(m_windowMac))
            m_agent.addHistory(tr("WOL 패킷 수신 — 이 PC 대상 ({0}:{1} 에서)", *m_from, port), level::ok);
        else
            m_agent.addHistory(tr("WOL 패킷 수신 — 다른 PC 대상 {0} ({1}:{2} 에서)", *target, *m_from, port));
        m_agent.notify();
    }
}

// Runs only from the timer. The received fields stay for later status calls; the history entry
// names the target, or the window length when nothing came.
void WolProbe::windowEnded()
{
    // Deleting the timer from inside its own signal is not allowed: let the loop do it.
    m_timer.release()->deleteLater();
    for (auto& socket : m_sockets)
        socket->close();
    m_sockets.clear();
    if (!m_receivedAt)
        m_agent.addHistory(tr("WOL 패킷 수신 대기 종료 ({0}초) — 패킷이 오지 않았습니다", m_seconds));
    else
        m_agent.addHistory(tr("WOL 패킷 수신 대기 종료 — 수신함 ({0})", m_targetMac.value_or(QStringLiteral("-"))),
                           level::ok);
    m_agent.notify();
}

} // namespace lumivo
