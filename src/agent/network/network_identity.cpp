#include "network/network_identity.h"

#include "core/clock.h"
#include "core/delays.h"

#include <QNetworkInterface>

#include <coroutine>
#include <functional>
#include <utility>
#include <vector>

namespace lumivo {
namespace {

std::optional<QList<NetInterface>> g_testInterfaces;

// Adapter names of VPNs, tunnels and virtual machines: their addresses are not the site's LAN.
const char* const kVirtualAdapterWords[] = {"tailscale", "wireguard", "wg",      "utun",    "vethernet",
                                            "hyper-v",   "vmware",    "virtualbox", "zerotier", "hamachi",
                                            "openvpn",   "tap-",      "tun",     "loopback"};

QList<NetInterface> systemInterfaces()
{
    QList<NetInterface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
        NetInterface entry{iface.name(), {}, iface.flags().testFlag(QNetworkInterface::IsLoopBack)};
        for (const QNetworkAddressEntry& address : iface.addressEntries())
            entry.addresses.append(address.ip());
        result.append(entry);
    }
    return result;
}

// Link-local addresses are left out like loopback ones: they exist on every adapter, even one
// without a network behind it.
bool isListed(const NetInterface& iface, const QHostAddress& address)
{
    return !iface.loopback && !address.isLoopback() && !address.isLinkLocal();
}

QString addressText(QHostAddress address)
{
    address.setScopeId(QString());
    return address.toString();
}

bool isVirtualAdapterName(const QString& name)
{
    const QString lower = name.toLower();
    for (const char* word : kVirtualAdapterWords) {
        if (lower.contains(QLatin1String(word)))
            return true;
    }
    return false;
}

std::optional<QString> interfaceCarrying(const QList<NetInterface>& interfaces, const QString& ip)
{
    for (const NetInterface& iface : interfaces) {
        for (const QHostAddress& address : iface.addresses) {
            if (addressText(address) == ip)
                return iface.name;
        }
    }
    return std::nullopt;
}

// Coroutines that ask while an answer is being found; they are resumed when it is found.
class Waiters {
public:
    struct Awaiter {
        Waiters& waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiting) { waiters.m_waiting.push_back(waiting); }
        void await_resume() const noexcept {}
    };

    Awaiter wait() { return Awaiter{*this}; }

    void wakeAll()
    {
        for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {}))
            waiting.resume();
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

} // namespace

// One cached answer with the time it was found. Callers that ask while it is being found share
// that detection, so concurrent health reports do not run the same commands twice.
template <typename T>
class NetworkIdentity::CachedAnswer {
public:
    // maxAgeMs: nullopt keeps the answer for the life of the process.
    QCoro::Task<T> get(std::optional<qint64> maxAgeMs, std::function<QCoro::Task<T>()> find)
    {
        while (m_finding)
            co_await m_waiters.wait();
        if (isFresh(maxAgeMs)) {
            // A copy: co_return hands an lvalue to QCoro's forwarding return_value, which moves
            // it out and would leave the cache holding an empty value.
            T stored = *m_value;
            co_return stored;
        }

        std::optional<T> found;
        {
            FindingScope scope(*this);
            found = co_await find();
            m_value = found;
            m_foundAtMs = AgentClock::instance().monotonicMs();
        }
        co_return std::move(*found);
    }

    void reset() { m_value.reset(); }

private:
    // Wakes the waiters however the detection ends, so none of them waits forever.
    struct FindingScope {
        explicit FindingScope(CachedAnswer& owner) : owner(owner) { owner.m_finding = true; }
        ~FindingScope()
        {
            owner.m_finding = false;
            owner.m_waiters.wakeAll();
        }
        CachedAnswer& owner;
    };

    bool isFresh(std::optional<qint64> maxAgeMs) const
    {
        if (!m_value)
            return false;
        return !maxAgeMs || AgentClock::instance().monotonicMs() - m_foundAtMs < *maxAgeMs;
    }

    std::optional<T> m_value;
    qint64 m_foundAtMs = 0;
    bool m_finding = false;
    Waiters m_waiters;
};

QList<NetInterface> listInterfaces() { return g_testInterfaces ? *g_testInterfaces : systemInterfaces(); }

void setInterfaceListForTests(std::optional<QList<NetInterface>> interfaces)
{
    g_testInterfaces = std::move(interfaces);
}

std::optional<QString> localIp() { return localIp(listInterfaces()); }

std::optional<QString> localIp(const QList<NetInterface>& interfaces)
{
    for (const NetInterface& iface : interfaces) {
        for (const QHostAddress& address : iface.addresses) {
            if (isListed(iface, address))
                return addressText(address);
        }
    }
    return std::nullopt;
}

QCoro::Task<std::optional<QString>> macAddress() { return macAddress(listInterfaces()); }

QCoro::Task<std::optional<QString>> macAddress(QList<NetInterface> interfaces)
{
    // One snapshot for both look-ups, so the address and its interface belong together.
    QString iface;
    if (const std::optional<QString> ip = localIp(interfaces))
        iface = interfaceCarrying(interfaces, *ip).value_or(QString());
    co_return co_await platform().hardwareAddress(iface);
}

std::optional<PhysicalLan> physicalLan() { return physicalLan(listInterfaces()); }

std::optional<PhysicalLan> physicalLan(const QList<NetInterface>& interfaces)
{
    for (const NetInterface& iface : interfaces) {
        if (isVirtualAdapterName(iface.name) || platform().isVirtualAdapter(iface.name))
            continue;
        for (const QHostAddress& address : iface.addresses) {
            if (!isListed(iface, address))
                continue;
            const QString text = addressText(address);
            if (isPhysicalLanAddress(text))
                return PhysicalLan{iface.name, text};
        }
    }
    return std::nullopt;
}

bool isPhysicalLanAddress(const QString& ip)
{
    if (ip.startsWith(QLatin1String("169.254.")))
        return false;
    const QStringList parts = ip.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    const auto number = [](const QString& part) {
        bool ok = false;
        const int value = part.toInt(&ok);
        return ok ? value : 0;
    };
    const int first = number(parts[0]);
    const int second = number(parts[1]);
    return !(first == 100 && second >= 64 && second <= 127);
}

QStringList addressedInterfaces(const QList<NetInterface>& interfaces)
{
    QStringList names;
    for (const NetInterface& iface : interfaces) {
        for (const QHostAddress& address : iface.addresses) {
            if (isListed(iface, address)) {
                names.append(iface.name);
                break;
            }
        }
    }
    return names;
}

NetworkIdentity& NetworkIdentity::instance()
{
    static NetworkIdentity identity;
    return identity;
}

NetworkIdentity::NetworkIdentity()
    : m_link(std::make_unique<CachedAnswer<LinkDetection>>()),
      m_wol(std::make_unique<CachedAnswer<QString>>()),
      m_chassis(std::make_unique<CachedAnswer<QString>>())
{
}

NetworkIdentity::~NetworkIdentity() = default;

QCoro::Task<QString> NetworkIdentity::linkType()
{
    const qint64 maxAge = std::chrono::milliseconds(delays::linkTypeCache).count();
    const LinkDetection detection = co_await m_link->get(maxAge, [this] { return detectLink(); });
    co_return QString(detection.linkType);
}

QCoro::Task<LinkDetection> NetworkIdentity::detectLink()
{
    const QStringList addressed = addressedInterfaces(listInterfaces());
    if (addressed.isEmpty())
        co_return LinkDetection{QStringLiteral("unknown"), QString()};
    LinkDetection detection = co_await platform().detectLink(addressed);
    // A detection that failed before judging any adapter leaves the last evidence standing.
    if (!detection.evidence.isNull())
        m_evidence = detection.evidence;
    co_return detection;
}

QCoro::Task<QString> NetworkIdentity::wolArmed()
{
    const qint64 maxAge = std::chrono::milliseconds(delays::wolArmedCache).count();
    co_return co_await m_wol->get(maxAge, [] { return platform().detectWolArmed(); });
}

QCoro::Task<QString> NetworkIdentity::chassisType()
{
    co_return co_await m_chassis->get(std::nullopt, [] { return platform().detectChassis(); });
}

void NetworkIdentity::resetCaches()
{
    m_link->reset();
    m_wol->reset();
    m_chassis->reset();
    m_evidence = QString();
}

} // namespace lumivo
