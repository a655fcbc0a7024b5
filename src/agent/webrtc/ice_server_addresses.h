#pragma once
// STUN and TURN servers named by host name, turned into addresses before the engine sees them.
// libnice resolves a server's name itself, and when that fails (a kiosk network without DNS) it
// never finishes gathering, so the answer would wait for the whole candidate cap. Looking the
// names up first, with a short limit, lets gathering end at once without the servers that could
// not be reached anyway.
#include "base/json.h"
#include "webrtc/time_limit.h"

#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo::webrtc {

// The address of a host name, or none when the name does not resolve. Never throws.
using HostLookup = std::function<QCoro::Task<std::optional<QHostAddress>>(QString host)>;

// The system's resolver. Qt keeps its answers for a minute, so a name that resolves only after the
// limit is at hand for the controller's next offer.
HostLookup systemHostLookup();

// The host of a "stun:", "stuns:", "turn:" or "turns:" URL ("[::1]" gives "::1"), "" when the URL
// has none.
QString iceUrlHost(const QString& url);

// `url` with its host replaced by `address` (an IPv6 address in brackets).
QString withIceUrlHost(const QString& url, const QHostAddress& address);

// `configuration` with the host names in the URLs of its "iceServers" replaced by addresses; the
// names are looked up together, for at most `limit` (agent clock). A URL whose name does not
// resolve in time is left out and logged once, a server left without URLs too. Addresses pass
// unchanged and are not looked up; everything else in the configuration stays as it is.
QCoro::Task<Json> withIceServerAddresses(Json configuration, HostLookup lookup, std::chrono::milliseconds limit,
                                         Spawner spawn = {});

} // namespace lumivo::webrtc
