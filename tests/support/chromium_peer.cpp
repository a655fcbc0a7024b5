/*
 * Launches a headless Chromium with a throwaway profile and DevTools on a port chosen by the
 * system. It finds that port in the DevToolsActivePort file, connects a WebSocket to it and
 * attaches to one page in flattened session mode. Commands go out through send with growing ids;
 * the socket's message handler files each reply carrying an id into m_answers, and wait spins
 * until its id appears, then takes it out. Page commands carry the session id, while browser-level
 * Target commands do not. The destructor and kill signal the whole process group set up at start.
 */
#include "chromium_peer.h"

#include "test_support.h"

#include <QFile>
#include <QUrl>

#include <csignal>
#include <stdexcept>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lumivo::test {

namespace {

using namespace std::chrono_literals;

// How long the destructor lets the browser end on SIGTERM before killing it.
constexpr auto kStopLimit = 5s;

std::runtime_error failure(const QString& text)
{
    return std::runtime_error(text.toStdString());
}

} // namespace

ChromiumPeer::ChromiumPeer(Options options)
{
    if (!m_profile.isValid())
        throw failure(QStringLiteral("no temporary folder for the browser profile"));
    QStringList arguments{QStringLiteral("--headless"),
                          QStringLiteral("--no-sandbox"),
                          QStringLiteral("--disable-gpu"),
                          QStringLiteral("--disable-quic"),
                          QStringLiteral("--no-first-run"),
                          QStringLiteral("--disable-background-networking"),
                          QStringLiteral("--disable-component-update"),
                          QStringLiteral("--disable-sync"),
                          QStringLiteral("--autoplay-policy=no-user-gesture-required"),
                          QStringLiteral("--user-data-dir=") + m_profile.path(),
                          QStringLiteral("--remote-debugging-port=0")};
    // The url goes last so the browser opens it as its first page.
    arguments << options.extraArguments << options.url;
    m_process.setProgram(options.program);
    m_process.setArguments(arguments);
    // Output is discarded, so there are no pipe buffers for a chatty browser to fill.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setStandardErrorFile(QProcess::nullDevice());
    // A process group of its own, so kill() and the destructor reach every child process; and
    // killed with the test process, so a crashed test leaves no browser behind (its own child
    // processes end with it).
    m_process.setChildProcessModifier([] {
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    m_process.start();
    if (!m_process.waitForStarted(5000))
        throw failure(QStringLiteral("cannot start %1").arg(options.program));

    // The browser writes the port it listens on and its endpoint's path once it is ready.
    const QString portFile = m_profile.filePath(QStringLiteral("DevToolsActivePort"));
    QStringList lines;
    waitUntil(
        [&] {
            QFile file(portFile);
            // The file may not exist yet. A browser that has already exited ends the wait early
            // instead of running out the limit.
            if (!file.open(QIODevice::ReadOnly))
                return !running();
            lines = QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
            // Two lines are needed, the port and then the endpoint's path. A partly written file
            // simply fails this check and is read again on the next try.
            return lines.size() >= 2 || !running();
        },
        options.startLimit);
    if (lines.size() < 2)
        throw failure(QStringLiteral("the browser did not open its DevTools port"));

    // Allows DevTools replies of up to 64 MiB, which large evaluation results can need.
    m_socket.setMaxAllowedIncomingMessageSize(64 * 1024 * 1024);
    QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
        // The text is parsed without exceptions. Unparsable text and messages without an integer
        // id, such as protocol events, are dropped.
        const Json message = Json::parse(text.toStdString(), nullptr, false);
        if (message.is_object() && message.contains("id") && message["id"].is_number_integer())
            m_answers[message["id"].get<int>()] = message;
    });
    m_socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(lines[0].trimmed(), lines[1].trimmed())));
    waitUntil([&] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 10s);
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        throw failure(QStringLiteral("cannot reach the browser's DevTools endpoint"));

    // The page the browser opened at start, or a new one.
    QString target;
    // Target commands go to the browser itself, so they are sent without a session id.
    const Json targets = wait(send(QStringLiteral("Target.getTargets"), Json::object(), false), 10s);
    for (const Json& info : targets.value("targetInfos", Json::array())) {
        if (info.value("type", "") == "page") {
            target = QString::fromStdString(info.value("targetId", ""));
            break;
        }
    }
    if (target.isEmpty()) {
        const Json created =
            wait(send(QStringLiteral("Target.createTarget"), Json{{"url", options.url.toStdString()}}, false), 10s);
        target = QString::fromStdString(created.value("targetId", ""));
    }
    // With flatten set, page commands travel on this same socket, each tagged with the session id.
    const Json attached = wait(send(QStringLiteral("Target.attachToTarget"),
                                    Json{{"targetId", target.toStdString()}, {"flatten", true}}, false),
                               10s);
    m_session = QString::fromStdString(attached.value("sessionId", ""));
    if (m_session.isEmpty())
        throw failure(QStringLiteral("cannot attach to the browser's page"));
}

ChromiumPeer::~ChromiumPeer()
{
    m_socket.abort();
    if (!running())
        return;
    // setpgid(0, 0) in the child made its pid the group id, so a negative pid reaches the browser
    // and every process it spawned.
    const pid_t group = static_cast<pid_t>(m_process.processId());
    ::kill(-group, SIGTERM);
    // kill() falls back to SIGKILL for the whole group and waits again.
    if (!m_process.waitForFinished(static_cast<int>(std::chrono::milliseconds(kStopLimit).count())))
        kill();
    // Children that outlived the main process.
    ::kill(-group, SIGKILL);
}

void ChromiumPeer::kill()
{
    if (!running())
        return;
    const pid_t group = static_cast<pid_t>(m_process.processId());
    ::kill(-group, SIGKILL);
    m_process.waitForFinished(5000);
}

int ChromiumPeer::send(const QString& method, const Json& params, bool onPage)
{
    // Ids start at 1 and only grow, so a late answer to an abandoned request is never taken for a
    // newer one.
    const int id = m_nextId++;
    Json message{{"id", id}, {"method", method.toStdString()}, {"params", params}};
    if (onPage)
        message["sessionId"] = m_session.toStdString();
    m_socket.sendTextMessage(QString::fromStdString(message.dump()));
    return id;
}

Json ChromiumPeer::wait(int request, std::chrono::milliseconds limit)
{
    // The wait also stops on a lost connection, so a dead browser fails at once instead of waiting
    // out the limit.
    waitUntil([&] { return m_answers.count(request) > 0 || m_socket.state() != QAbstractSocket::ConnectedState; },
              limit);
    const auto it = m_answers.find(request);
    if (it == m_answers.end())
        throw failure(QStringLiteral("the browser did not answer request %1").arg(request));
    // Each answer is taken out of the map, so a request id can be waited on only once.
    const Json answer = std::move(it->second);
    m_answers.erase(it);
    // A DevTools error object is thrown as its JSON text.
    if (answer.contains("error"))
        throw failure(QString::fromStdString(answer["error"].dump()));
    return answer.value("result", Json::object());
}

Json ChromiumPeer::call(const QString& method, const Json& params, std::chrono::milliseconds limit)
{
    return wait(send(method, params, true), limit);
}

int ChromiumPeer::startEvaluate(const QString& expression)
{
    // awaitPromise makes the reply wait for a returned promise to settle. returnByValue asks for
    // the value serialized as JSON instead of a remote object handle.
    return send(QStringLiteral("Runtime.evaluate"),
                Json{{"expression", expression.toStdString()}, {"awaitPromise", true}, {"returnByValue", true}}, true);
}

Json ChromiumPeer::finishEvaluate(int request, std::chrono::milliseconds limit)
{
    return evaluationValue(wait(request, limit));
}

Json ChromiumPeer::evaluate(const QString& expression, std::chrono::milliseconds limit)
{
    return finishEvaluate(startEvaluate(expression), limit);
}

Json ChromiumPeer::evaluationValue(const Json& result)
{
    // For a thrown page exception the message prefers the exception's description, then the
    // details' text, then the word exception.
    if (result.contains("exceptionDetails")) {
        const Json& details = result["exceptionDetails"];
        const Json exception = details.value("exception", Json::object());
        const std::string text = exception.value("description", details.value("text", std::string("exception")));
        throw std::runtime_error("page: " + text);
    }
    // A result without a value, such as undefined, gives a null Json.
    return result.value("result", Json::object()).value("value", Json());
}

} // namespace lumivo::test
