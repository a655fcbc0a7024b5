#pragma once
// What device care needs from the layers above it: the server call for alerts, the agent's
// internet flag and relay, the local address, and a place to run work without waiting for it.
#include "base/json.h"

#include <QString>
#include <exception>
#include <functional>

#include <qcorotask.h>

namespace lumivo {

struct DeviceHooks {
    // One JSON POST to the management server; throws on failure.
    std::function<QCoro::Task<Json>(const QString& path, const Json& body)> post;
    // Whether a failure only means the server or network cannot be reached.
    std::function<bool(const std::exception& error)> isConnectivityError;
    // Re-reads the agent's local IPv4 address.
    std::function<QCoro::Task<>()> refreshLocalIp;
    std::function<bool()> internetOnline;
    std::function<void(bool online)> setInternetOnline;
    // Closes the relay connection so it reconnects to the server now in effect.
    std::function<QCoro::Task<>()> closeRelay;
    // Starts work without waiting for it.
    std::function<void(QCoro::Task<> task)> spawn;
};

} // namespace lumivo
