#pragma once
// A headless Chromium driven over the DevTools protocol: one page, JavaScript evaluated in it
// (promises awaited), and the whole browser killed on demand the way a crash ends it. Used as the
// remote controller of WebRTC tests and benchmarks; knows nothing about WebRTC itself.
//
// Calls spin the Qt event loop until the browser answers, so the agent's own events keep running
// meanwhile. Every wait is bounded.
#include "base/json.h"

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWebSocket>
#include <chrono>
#include <map>

namespace lumivo::test {

class ChromiumPeer {
public:
    struct Options {
        QString program = QStringLiteral("/usr/bin/chromium");
        QStringList extraArguments = {};
        // The page opened at start.
        QString url = QStringLiteral("about:blank");
        std::chrono::milliseconds startLimit = std::chrono::seconds(30);
    };

    // Starts the browser and attaches to its page; throws std::runtime_error when that fails.
    ChromiumPeer() : ChromiumPeer(Options{}) {}
    explicit ChromiumPeer(Options options);
    ~ChromiumPeer();
    ChromiumPeer(const ChromiumPeer&) = delete;
    ChromiumPeer& operator=(const ChromiumPeer&) = delete;

    // Evaluates `expression` in the page, awaits the promise it gives, and answers its value;
    // throws std::runtime_error with the page's exception text, or when `limit` passes.
    Json evaluate(const QString& expression, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // The same in two halves, so the caller can act while the page waits for something.
    int startEvaluate(const QString& expression);
    Json finishEvaluate(int request, std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Any DevTools command on the page's session; answers its "result".
    Json call(const QString& method, const Json& params = Json::object(),
              std::chrono::milliseconds limit = std::chrono::seconds(30));

    // Ends every browser process at once with SIGKILL, like a crash or a pulled plug.
    void kill();
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // The browser's process id (its process group holds every child).
    qint64 processId() const { return m_process.processId(); }

private:
    int send(const QString& method, const Json& params, bool onPage);
    Json wait(int request, std::chrono::milliseconds limit);
    static Json evaluationValue(const Json& result);

    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    QString m_session;
    int m_nextId = 1;
    std::map<int, Json> m_answers;
};

} // namespace lumivo::test
