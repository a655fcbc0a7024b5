#pragma once
// A port held the way an unrelated program's outgoing connection holds one: a client socket bound
// to 127.0.0.1:<port> inside a test's network namespace, connected to a listener there. Nothing
// listens on the port itself. Destroying the holder frees it.
#include "network_namespace.h"

#include <QtGlobal>
#include <memory>

namespace lumivo::test {

class PortHeldByChance {
public:
    ~PortHeldByChance();
    PortHeldByChance(const PortHeldByChance&) = delete;
    PortHeldByChance& operator=(const PortHeldByChance&) = delete;

    // None when the sockets could not be made inside `ns`.
    static std::unique_ptr<PortHeldByChance> hold(const NetworkNamespace& ns, quint16 port);
    // The same in the test's own network namespace, on a free port; port() tells which.
    static std::unique_ptr<PortHeldByChance> holdFreePort();
    quint16 port() const { return m_port; }

private:
    PortHeldByChance() = default;
    // Makes the sockets in the current namespace; answers whether the port is held.
    bool holdHere(quint16 port);
    int m_listener = -1;
    int m_client = -1;
    int m_accepted = -1;
    quint16 m_port = 0;
};

} // namespace lumivo::test
