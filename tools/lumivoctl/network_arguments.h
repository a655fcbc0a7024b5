#pragma once
// Checks of network arguments made before anything is sent.
#include <QString>
#include <optional>

namespace lumivoctl {

// "00:11:22:33:44:55", "00-11-22-33-44-55" or "001122334455", in upper case with colons.
std::optional<QString> normalMac(const QString& text);
// A dotted IPv4 address, optionally with "/0" to "/32".
bool isIpv4Cidr(const QString& text);
bool isIpv4Address(const QString& text);

} // namespace lumivoctl
