#pragma once
// The host's command line: what this launch is asked to do.
#include <QString>
#include <QStringList>

#include "base/agent_log.h"
#include <optional>

namespace lumivo {

struct LaunchOptions {
    enum class Mode {
        Run, // the resident agent (a later launch asks the running copy to show its console)
        Help,
        Version,
        Pair, // pair once with an install code, print the device id, exit
        Quit, // ask the running copy to quit for good
    };
    Mode mode = Mode::Run;
    // Started by the login session's autostart entry: hands over to the user service manager
    // when it keeps the agent, and never pops the console of a running copy.
    bool autostart = false;
    QString installCode;
    QString serverUrl;
    // What reaches the log (the journal or the log file); history entries and warnings by default.
    LogLevel logLevel = LogLevel::Info;
    // Set when the command line cannot be understood: the text to print.
    std::optional<QString> error;
};

// Exit codes of the one-shot forms.
namespace exitcode {
inline constexpr int ok = 0;
inline constexpr int refused = 1;     // the server refused (bad code, bad answer)
inline constexpr int usage = 2;       // the command line was wrong
inline constexpr int unreachable = 3; // the server could not be reached or failed: try again later
inline constexpr int portBlocked = 4; // another program kept the lock port for longer than start-up waits
} // namespace exitcode

LaunchOptions parseLaunchOptions(const QStringList& arguments);
QString launchHelp(const QString& version);

} // namespace lumivo
