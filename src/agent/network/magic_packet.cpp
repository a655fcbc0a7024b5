#include "network/magic_packet.h"

#include <algorithm>

namespace lumivo {

namespace {

constexpr int kMacBytes = 6;
constexpr int kRepeats = 16;

bool isHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

QString normalizeMac(const QString& text)
{
    QString digits;
    digits.reserve(12);
    for (const QChar c : text)
        if (isHexDigit(c))
            digits.append(c.toLower());
    return digits;
}

std::optional<QByteArray> parseMac(const QString& text)
{
    const QString digits = normalizeMac(text);
    if (digits.size() != 2 * kMacBytes)
        return std::nullopt;
    return QByteArray::fromHex(digits.toLatin1());
}

QString reportedMac(const QByteArray& sixBytes)
{
    return QString::fromLatin1(sixBytes.toHex(':'));
}

QByteArray magicPacket(const QByteArray& sixBytes)
{
    QByteArray packet(kMacBytes, char(0xFF));
    packet.reserve(kMagicPacketSize);
    for (int i = 0; i < kRepeats; ++i)
        packet.append(sixBytes);
    return packet;
}

std::optional<QString> magicPacketTargetMac(const QByteArray& datagram)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(datagram.constData());
    const qsizetype size = datagram.size();
    for (qsizetype i = 0; i + kMagicPacketSize <= size; ++i) {
        bool sync = true;
        for (int k = 0; k < kMacBytes && sync; ++k)
            sync = bytes[i + k] == 0xFF;
        if (!sync)
            continue;
        const qsizetype mac = i + kMacBytes;
        bool repeated = true;
        for (int r = 1; r < kRepeats && repeated; ++r)
            repeated = std::equal(bytes + mac, bytes + mac + kMacBytes, bytes + mac + r * kMacBytes);
        if (repeated)
            return reportedMac(datagram.mid(mac, kMacBytes));
    }
    return std::nullopt;
}

} // namespace lumivo
