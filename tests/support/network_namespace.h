#pragma once
// A network namespace a test creates for itself (as root, like CI): its own loopback, veth pairs
// and addresses, nothing of the machine's own network touched, deleted at the end.
#include <QString>
#include <QStringList>

#include <functional>

namespace lumivo::test {

class NetworkNamespace {
public:
    // Why namespaces cannot be made here (not root, no `ip`), or "" when they can.
    static QString unavailableReason();

    // Creates "lumivo-<tag>-<pid>" with its loopback up.
    explicit NetworkNamespace(const QString& tag);
    ~NetworkNamespace();
    NetworkNamespace(const NetworkNamespace&) = delete;
    NetworkNamespace& operator=(const NetworkNamespace&) = delete;

    const QString& name() const { return m_name; }
    bool created() const { return m_created; }

    // `ip -n <name> <arguments>`; whether it succeeded.
    bool ip(const QStringList& arguments) const;

    // Runs `work` on a thread that has entered the namespace; false when it could not enter.
    bool runInside(const std::function<void()>& work) const;

    // The resolver configuration that programs started by `ip netns exec` in this namespace read
    // instead of the machine's /etc/resolv.conf (removed with the namespace); whether it was written.
    bool setResolverConfig(const QByteArray& text);

    // Runs `program` inside the namespace with `variable` set to "1" in its environment, its output
    // on this process's; its exit code, or -1 when it did not end normally.
    int execInside(const QString& program, const QStringList& arguments, const char* variable) const;

private:
    QString m_name;
    bool m_created = false;
    bool m_resolverConfig = false;
};

// An address beside loopback, for the time of a test that needs one: WebRTC gathers no candidate
// on 127.0.0.1, and Chromium none at all without another interface. A machine with a network has
// one, and under CTest the fixture LanAddress (tests/support/lan_address.sh) has made one for the
// whole run: nothing is done. A binary run by hand where there is only a loopback adds a veth pair
// with a private address as root and removes it at the end (parallel copies of it would take it
// from each other: use CTest); anywhere else the reason it cannot be is given.
class NonLoopbackAddress {
public:
    NonLoopbackAddress();
    ~NonLoopbackAddress();
    NonLoopbackAddress(const NonLoopbackAddress&) = delete;
    NonLoopbackAddress& operator=(const NonLoopbackAddress&) = delete;

    // "" when there is an address beside loopback.
    const QString& unavailableReason() const { return m_reason; }

private:
    QString m_added; // the veth end this object added
    QString m_reason;
};

} // namespace lumivo::test
