#pragma once
// A private headless Wayland session for tests: sway with the headless backend and the pixman
// renderer, its outputs placed as asked, and the test client (test_client.cpp) on the first
// output. As root (CI), sway and the client run as an unprivileged user (sway refuses root), each
// session with a runtime folder of its own; the test itself connects through the socket's path.
#include <QProcess>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace lumivo::test {

struct SwayOutput {
    int x = 0, y = 0, width = 0, height = 0;
};

class SwaySession {
public:
    // Starts sway with these outputs (HEADLESS-1, HEADLESS-2, ... in this order) and waits until it
    // serves clients. Throws std::runtime_error when it does not come up within a few seconds.
    explicit SwaySession(std::vector<SwayOutput> outputs);
    ~SwaySession();
    SwaySession(const SwaySession&) = delete;
    SwaySession& operator=(const SwaySession&) = delete;

    // The socket's full path, for wl_display_connect.
    const std::string& socketPath() const { return m_socket; }

    // Starts the test client and waits for its "ready" line (its window painted); the size it got.
    std::pair<int, int> startClient();
    // Sends the client one command line (see test_client.cpp).
    void tellClient(const QString& line);
    // The client's next line that starts with `prefix`, skipping others; empty after `limit`. The
    // event loop runs meanwhile, so a peer in this process (the host serving the clipboard) answers.
    QString nextLine(const QString& prefix, std::chrono::milliseconds limit = std::chrono::seconds(5));
    // Every line the client logged so far that starts with `prefix`, without waiting.
    QStringList linesSoFar(const QString& prefix);

private:
    QStringList sessionEnvironment() const;
    void startAsUser(QProcess& process, const QString& program, const QStringList& arguments);
    bool readClientLine(std::chrono::milliseconds limit);

    QString m_runtimeDir;
    std::string m_socket;
    QProcess m_sway;
    QProcess m_client;
    QStringList m_pending; // client lines read but not yet taken
};

} // namespace lumivo::test
