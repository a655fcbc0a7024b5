#pragma once
// A private network namespace with only a loopback, for tests that start the real agent: its lock
// port (127.0.0.1:47654) is machine-wide, so each such test gets a loopback of its own. Needs root,
// as CI has.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <memory>

namespace lumivo::test {

class NetNamespace {
public:
    NetNamespace();
    ~NetNamespace();
    NetNamespace(const NetNamespace&) = delete;
    NetNamespace& operator=(const NetNamespace&) = delete;

    // False, with the reason, when the namespace could not be made (not root, no `ip`).
    bool ready() const { return m_error.isEmpty(); }
    const QString& error() const { return m_error; }

    // Starts `program` with `arguments` inside the namespace.
    void start(QProcess& process, const QString& program, const QStringList& arguments = {}) const;
    // The command prefix that runs a program inside.
    QStringList launcher() const;

    // A port held the way an unrelated program's outgoing connection holds one: a client socket
    // bound to 127.0.0.1:`port` inside the namespace, connected to a listener there. Nothing
    // listens on `port`. Dropping it frees the port.
    struct ChanceHolder {
        int listener = -1;
        int client = -1;
        int accepted = -1;
        ChanceHolder() = default;
        ChanceHolder(const ChanceHolder&) = delete;
        ChanceHolder& operator=(const ChanceHolder&) = delete;
        ~ChanceHolder();
    };
    std::unique_ptr<ChanceHolder> holdPortByChance(quint16 port) const;

private:
    QString m_name;
    QString m_error;
};

} // namespace lumivo::test
