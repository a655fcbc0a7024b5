#pragma once
// Wake-on-LAN magic packets: the MAC text forms, building the 102-byte packet and finding one
// inside a received datagram.
#include <QByteArray>
#include <QString>
#include <optional>

namespace lumivo {

inline constexpr int kMagicPacketSize = 102;

// Every non-hexadecimal character removed, lower case ("AA:BB-cc.dd ee ff" -> "aabbccddeeff").
QString normalizeMac(const QString& text);

// The six address bytes of a MAC text that holds exactly 12 hexadecimal digits; none otherwise.
std::optional<QByteArray> parseMac(const QString& text);

// Six bytes as lower-case pairs joined by ":" (the form reported for a received packet).
QString reportedMac(const QByteArray& sixBytes);

// Six 0xFF bytes, then the six address bytes 16 times.
QByteArray magicPacket(const QByteArray& sixBytes);

// The MAC carried by a magic packet anywhere inside `datagram` (other bytes may surround it), in
// reported form; none when the datagram holds no complete magic packet.
std::optional<QString> magicPacketTargetMac(const QByteArray& datagram);

} // namespace lumivo
