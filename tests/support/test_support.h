#pragma once
// Shared helpers for the agent's tests: running coroutines, a private HOME, fake commands on PATH,
// and waiting for a condition on the event loop.
#include <QByteArray>
#include <QEventLoop>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <type_traits>

#include <qcorotask.h>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace lumivo::test {

// How long run() lets a coroutine take: far beyond any test's own waits, well inside the CTest
// time-out, so a test that awaits something that never happens fails with a message that says so
// instead of hanging until CTest kills it.
inline constexpr std::chrono::seconds kRunLimit{120};

namespace detail {
// What run() shares with the coroutine it drives. Held by both, so a coroutine still pending when
// run() gives up writes into live memory if it ever resumes.
template <typename T> struct RunState {
    bool done = false;
    std::exception_ptr error;
    std::optional<T> value;
    QEventLoop* loop = nullptr;
};
template <> struct RunState<void> {
    bool done = false;
    std::exception_ptr error;
    QEventLoop* loop = nullptr;
};

// Spins the event loop until `done` is set through `loop`, or `limit` passes; then throws a
// std::runtime_error naming the limit.
void waitForRun(bool& done, QEventLoop*& loop, std::chrono::milliseconds limit);
} // namespace detail

// Runs a coroutine to completion on the event loop and returns its value or rethrows its failure
// (QCoro's own waitFor never returns when the task throws). Throws std::runtime_error when the
// coroutine has not completed within `limit`.
template <typename T> T run(QCoro::Task<T>&& task, std::chrono::milliseconds limit = kRunLimit)
{
    auto state = std::make_shared<detail::RunState<T>>();
    auto capture = [](QCoro::Task<T> inner, std::shared_ptr<detail::RunState<T>> s) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>)
                co_await std::move(inner);
            else
                s->value.emplace(co_await std::move(inner));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
        if (s->loop)
            s->loop->quit();
    };
    QCoro::Task<> driver = capture(std::move(task), state);
    detail::waitForRun(state->done, state->loop, limit);
    if (state->error)
        std::rethrow_exception(state->error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*state->value);
}

// The body of every test binary's main: a GUI application (offscreen without a display), the
// agent's messages in Korean, then every test.
int runAllTests(int argc, char** argv);

// Spins the event loop until `condition` holds or `limit` passes; returns whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit = std::chrono::seconds(5));

// An image of `size` filled with one colour, encoded as `format` ("PNG", "JPG").
QByteArray encodedImage(const char* format, QSize size);

// Router diagnoses reach the real gateway and the internet, so tests run none unless they set
// their own (RouterInfoCache::setDiagnosisForTests); this puts back the one that refuses.
void refuseRouterDiagnoses();

// A port on 127.0.0.1 that nothing listens on.
quint16 closedLoopbackPort();

// Spins the event loop for `duration`.
void spin(std::chrono::milliseconds duration);

// A private HOME (and working folder) for one test: every CMS_AGENT_* variable is cleared, the
// XDG variables point inside it, and everything is restored afterwards. The internet check is
// pointed at a loopback listener of its own, so the agent sees the internet as reachable and
// never sends a packet off this machine.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }
    // The folder the agent keeps its configuration in under this HOME.
    QString configDir() const;
    QString configFile() const;
    // Writes the configuration file with `json` as its content.
    void writeConfig(const QByteArray& json) const;
    // Writes a paired agent's configuration that stays on this machine: the LAN API on a free
    // loopback port, no relay, no polling, no update check, the server at a closed loopback port.
    // `extra` members are added or replace those.
    void writeLoopbackAgentConfig(const char* deviceId, const char* token,
                                  const std::map<std::string, std::string>& extra = {}) const;
    QByteArray readConfig() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QTcpServer> m_reachable;
    QString m_oldCwd;
    std::map<QByteArray, std::optional<QByteArray>> m_saved;
    void save(const QByteArray& name);
};

// A loopback "host:port" with nothing listening (a connection there is refused at once).
QByteArray closedLoopbackTarget();

// Sets (or with nullopt, unsets) environment variables for a scope.
class ScopedEnv {
public:
    ScopedEnv(const QByteArray& name, const std::optional<QByteArray>& value);
    ~ScopedEnv();

private:
    QByteArray m_name;
    std::optional<QByteArray> m_old;
};

// Fake commands first on PATH. Each fake prints a fixed text, exits with a code, and appends its
// argument list (one line, arguments separated by a tab) to a log that the test can read.
class FakeCommands {
public:
    FakeCommands();
    ~FakeCommands();
    FakeCommands(const FakeCommands&) = delete;
    FakeCommands& operator=(const FakeCommands&) = delete;

    void add(const QString& name, const QByteArray& output, int exitCode = 0);
    // A fake whose body is the given shell script text (after the logging line).
    void addScript(const QString& name, const QByteArray& script);
    // Each call of `name` so far, as its argument list.
    QList<QStringList> calls(const QString& name) const;
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

} // namespace lumivo::test
