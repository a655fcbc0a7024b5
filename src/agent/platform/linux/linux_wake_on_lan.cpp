#include "platform/linux/linux_wake_on_lan.h"

#include "core/unique_fd.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <linux/ethtool.h>
#include <linux/ethtool_netlink.h>
#include <linux/genetlink.h>
#include <linux/netlink.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>

namespace lumivo::linux_desktop {
namespace {

// The kernel answers at once; a silent socket must not hold the event loop for long.
constexpr timeval kReceiveLimit{1, 0};
constexpr int kMagicPacketBit = 5; // WAKE_MAGIC's position in the Wake-on-LAN mode bits

// A generic netlink request: header, family header, then attributes (nests are patched in place).
class Request {
public:
    Request(quint16 family, quint8 command)
    {
        m_bytes.resize(NLMSG_HDRLEN + GENL_HDRLEN, '\0');
        auto* header = reinterpret_cast<nlmsghdr*>(m_bytes.data());
        header->nlmsg_type = family;
        header->nlmsg_flags = NLM_F_REQUEST;
        header->nlmsg_seq = 1;
        auto* genl = reinterpret_cast<genlmsghdr*>(m_bytes.data() + NLMSG_HDRLEN);
        genl->cmd = command;
        genl->version = command == CTRL_CMD_GETFAMILY ? 1 : ETHTOOL_GENL_VERSION;
    }

    void put(quint16 type, const void* data, int size)
    {
        nlattr attribute{static_cast<quint16>(NLA_HDRLEN + size), type};
        m_bytes.append(reinterpret_cast<const char*>(&attribute), NLA_HDRLEN);
        m_bytes.append(static_cast<const char*>(data), size);
        m_bytes.append(NLA_ALIGN(size) - size, '\0');
    }
    void putText(quint16 type, const QByteArray& text) { put(type, text.constData(), int(text.size()) + 1); }
    void putU32(quint16 type, quint32 value) { put(type, &value, sizeof value); }

    qsizetype beginNest(quint16 type)
    {
        const qsizetype at = m_bytes.size();
        put(type | NLA_F_NESTED, nullptr, 0);
        return at;
    }
    void endNest(qsizetype at)
    {
        reinterpret_cast<nlattr*>(m_bytes.data() + at)->nla_len = static_cast<quint16>(m_bytes.size() - at);
    }

    const QByteArray& bytes()
    {
        reinterpret_cast<nlmsghdr*>(m_bytes.data())->nlmsg_len = static_cast<quint32>(m_bytes.size());
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

// The attributes of one level, by type.
struct Attributes {
    const char* data = nullptr;
    int size = 0;

    std::optional<QByteArrayView> find(quint16 wanted) const
    {
        int at = 0;
        while (at + NLA_HDRLEN <= size) {
            const auto* attribute = reinterpret_cast<const nlattr*>(data + at);
            if (attribute->nla_len < NLA_HDRLEN || at + attribute->nla_len > size)
                break;
            if ((attribute->nla_type & NLA_TYPE_MASK) == wanted)
                return QByteArrayView(data + at + NLA_HDRLEN, attribute->nla_len - NLA_HDRLEN);
            at += NLA_ALIGN(attribute->nla_len);
        }
        return std::nullopt;
    }
    Attributes nested(quint16 wanted) const
    {
        const std::optional<QByteArrayView> inner = find(wanted);
        return inner ? Attributes{inner->data(), int(inner->size())} : Attributes{};
    }
};

// The attributes of the reply, or the kernel's error number (negative).
struct Reply {
    int error = 0;
    QByteArray bytes;
    Attributes attributes() const
    {
        const int offset = NLMSG_HDRLEN + GENL_HDRLEN;
        return bytes.size() > offset ? Attributes{bytes.constData() + offset, int(bytes.size()) - offset}
                                     : Attributes{};
    }
};

Reply exchange(int socket, Request& request)
{
    const QByteArray& out = request.bytes();
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket, out.constData(), size_t(out.size()), 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) <
        0)
        return Reply{-errno, {}};
    QByteArray in(16384, Qt::Uninitialized);
    const ssize_t got = ::recv(socket, in.data(), size_t(in.size()), 0);
    if (got < ssize_t(NLMSG_HDRLEN))
        return Reply{got < 0 ? -errno : -EIO, {}};
    in.truncate(got);
    const auto* header = reinterpret_cast<const nlmsghdr*>(in.constData());
    if (header->nlmsg_type == NLMSG_ERROR) {
        const auto* error = reinterpret_cast<const nlmsgerr*>(NLMSG_DATA(header));
        return Reply{error->error != 0 ? error->error : -EIO, {}};
    }
    in.truncate(std::min<qsizetype>(in.size(), header->nlmsg_len));
    return Reply{0, in};
}

WakeOnLanReading fromError(int error)
{
    switch (-error) {
    case EOPNOTSUPP:
        return WakeOnLanReading::NotSupported;
    case ENODEV:
        return WakeOnLanReading::NoSuchDevice;
    default:
        return WakeOnLanReading::Unreadable;
    }
}

// None when this kernel has no ethtool netlink family.
std::optional<WakeOnLanReading> readByNetlink(const QByteArray& name)
{
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_GENERIC));
    if (socket.get() < 0)
        return std::nullopt;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &kReceiveLimit, sizeof kReceiveLimit);

    Request lookup(GENL_ID_CTRL, CTRL_CMD_GETFAMILY);
    lookup.putText(CTRL_ATTR_FAMILY_NAME, QByteArrayLiteral(ETHTOOL_GENL_NAME));
    const Reply family = exchange(socket.get(), lookup);
    const std::optional<QByteArrayView> id = family.attributes().find(CTRL_ATTR_FAMILY_ID);
    if (family.error != 0 || !id || id->size() < qsizetype(sizeof(quint16)))
        return std::nullopt;
    quint16 familyId = 0;
    std::memcpy(&familyId, id->data(), sizeof familyId);

    Request query(familyId, ETHTOOL_MSG_WOL_GET);
    const qsizetype header = query.beginNest(ETHTOOL_A_WOL_HEADER);
    query.putText(ETHTOOL_A_HEADER_DEV_NAME, name);
    query.putU32(ETHTOOL_A_HEADER_FLAGS, ETHTOOL_FLAG_COMPACT_BITSETS);
    query.endNest(header);
    const Reply reply = exchange(socket.get(), query);
    if (reply.error != 0)
        return fromError(reply.error);

    // Compact bit set: VALUE holds the enabled modes, MASK the supported ones.
    const Attributes modes = reply.attributes().nested(ETHTOOL_A_WOL_MODES);
    const auto bit = [](std::optional<QByteArrayView> words) {
        quint32 first = 0;
        if (!words || words->size() < qsizetype(sizeof first))
            return false;
        std::memcpy(&first, words->data(), sizeof first);
        return (first & (1u << kMagicPacketBit)) != 0;
    };
    const std::optional<QByteArrayView> enabled = modes.find(ETHTOOL_A_BITSET_VALUE);
    if (!enabled)
        return WakeOnLanReading::Unreadable;
    if (bit(enabled))
        return WakeOnLanReading::Armed;
    const std::optional<QByteArrayView> supported = modes.find(ETHTOOL_A_BITSET_MASK);
    if (supported && supported->size() >= 4 &&
        std::all_of(supported->begin(), supported->end(), [](char c) { return c == 0; }))
        return WakeOnLanReading::NotSupported;
    return WakeOnLanReading::NotArmed;
}

WakeOnLanReading readByIoctl(const QByteArray& name)
{
    const UniqueFd socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return WakeOnLanReading::Unreadable;
    ethtool_wolinfo wol{};
    wol.cmd = ETHTOOL_GWOL;
    ifreq request{};
    std::strncpy(request.ifr_name, name.constData(), IFNAMSIZ - 1);
    request.ifr_data = reinterpret_cast<char*>(&wol);
    if (::ioctl(socket.get(), SIOCETHTOOL, &request) != 0)
        return fromError(-errno);
    if (wol.wolopts & WAKE_MAGIC)
        return WakeOnLanReading::Armed;
    return wol.supported == 0 ? WakeOnLanReading::NotSupported : WakeOnLanReading::NotArmed;
}

} // namespace

WakeOnLanReading readWakeOnLan(const QString& iface)
{
    const QByteArray name = iface.toLocal8Bit();
    if (name.isEmpty() || name.size() >= IFNAMSIZ)
        return WakeOnLanReading::NoSuchDevice;
    const std::optional<WakeOnLanReading> reading = readByNetlink(name);
    if (reading && *reading != WakeOnLanReading::Unreadable)
        return *reading;
    return readByIoctl(name);
}

QString wakeOnLanText(WakeOnLanReading reading)
{
    switch (reading) {
    case WakeOnLanReading::Armed:
        return QStringLiteral("armed");
    case WakeOnLanReading::NotArmed:
        return QStringLiteral("not_armed");
    case WakeOnLanReading::NotSupported:
    case WakeOnLanReading::NoSuchDevice:
    case WakeOnLanReading::Unreadable:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace lumivo::linux_desktop
