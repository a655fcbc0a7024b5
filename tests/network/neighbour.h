#pragma once
// A second machine on this test's LAN: a network namespace joined to ours by a veth pair, so real
// broadcasts travel between "this PC" (192.168.77.10) and "the neighbour" (192.168.77.11). Torn
// down with the object.
#include "network_namespace.h"

#include <QString>
#include <QStringList>

namespace lumivo::test {

class Neighbour {
public:
    static constexpr const char* kOurAddress = "192.168.77.10";
    static constexpr const char* kTheirAddress = "192.168.77.11";
    static constexpr const char* kBroadcast = "192.168.77.255";

    Neighbour();

    bool ready() const { return m_ready; }
    // The command line for `ip` that runs `programAndArguments` inside the neighbour.
    QStringList command(const QStringList& programAndArguments) const;

private:
    int m_number;
    NetworkNamespace m_namespace;
    bool m_ready = false;
};

// Runs `program` with `arguments`; true when it exits 0 within 10 s.
bool runTool(const QString& program, const QStringList& arguments);

} // namespace lumivo::test
