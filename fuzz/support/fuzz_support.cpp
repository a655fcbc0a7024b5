/*
 * Gives each fuzz process one Qt GUI application on a private temporary HOME, reads inputs as
 * outside JSON, and drives coroutines to their end. initApplication runs once: it clears inherited
 * CMS_AGENT_ variables, points HOME, the XDG folders and the working folder at the temporary
 * directory, then creates the application. home() is empty until then. runTask waits on the event
 * loop and swallows any std::exception the task throws.
 */
#include "fuzz_support.h"

#include "base/outside_json.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

extern char** environ;

namespace lumivo::fuzz {
namespace {

std::unique_ptr<QTemporaryDir> g_home;
// Never destroyed: libFuzzer ends the process from exit handlers, where tearing Qt down crashes.
QGuiApplication* g_app = nullptr;

void clearAgentEnvironment()
{
    // Names are gathered first and unset only after the loop, because unsetenv changes the environ
    // array being walked.
    QList<QByteArray> names;
    for (char** entry = environ; *entry; ++entry) {
        const QByteArray pair(*entry);
        if (pair.startsWith("CMS_AGENT_"))
            names << pair.left(pair.indexOf('='));
    }
    for (const QByteArray& name : names)
        unsetenv(name.constData());
}

} // namespace

std::optional<Json> parseJson(const uint8_t* data, size_t size)
{
    // As the agent reads outside JSON: nesting bounded while parsing.
    return tryParseOutsideJson(std::string_view(reinterpret_cast<const char*>(data), size));
}

void initApplication()
{
    if (g_app)
        return;
    clearAgentEnvironment();
    g_home = std::make_unique<QTemporaryDir>();
    const QByteArray path = QFile::encodeName(g_home->path());
    setenv("HOME", path.constData(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (path + "/.local/share").constData(), 1);
    setenv("XDG_RUNTIME_DIR", path.constData(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    QDir::setCurrent(g_home->path());
    // argc and argv are static because QGuiApplication requires them to stay valid for its whole
    // lifetime.
    static int argc = 1;
    static char name[] = "lumivo_fuzz";
    static char* argv[] = {name, nullptr};
    g_app = new QGuiApplication(argc, argv);
}

QString home() { return g_home ? g_home->path() : QString(); }

void runTask(QCoro::Task<>&& task)
{
    // The task is wrapped in a coroutine that catches std::exception, so waitFor returns normally
    // whether the task succeeds or throws.
    QCoro::waitFor([](QCoro::Task<> inner) -> QCoro::Task<> {
        try {
            co_await std::move(inner);
        } catch (const std::exception&) {
        }
    }(std::move(task)));
}

} // namespace lumivo::fuzz
