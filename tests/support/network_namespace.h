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

private:
    QString m_name;
    bool m_created = false;
};

} // namespace lumivo::test
