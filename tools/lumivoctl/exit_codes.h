#pragma once
// What lumivoctl's exit status tells a script, and the failure that carries one.
#include <QString>
#include <stdexcept>
#include <vector>

namespace lumivoctl {

enum ExitCode : int {
    kOk = 0,
    kAgentError = 1,   // the agent (or the server) answered with an error
    kUsage = 2,        // unknown verb or option, bad argument: nothing was sent
    kUnreachable = 3,  // no connection to the agent, or no answer in time
    kUnauthorized = 4, // 401: no token or the wrong one
    kRefused = 5,      // 403: the site refused control (consent prompt, or control ended)
    kLocalFile = 6,    // a local file could not be read or written
    kBadAnswer = 7,    // the answer was not what the API promises
    kNotConfirmed = 8, // a power action was not confirmed: nothing was sent
};

struct ExitCodeDoc {
    int code;
    const char* meaning;
};

// The table printed by --help and the manual page.
const std::vector<ExitCodeDoc>& exitCodeDocs();

// A failure with its one-line message and the exit status it ends the program with.
class CliError : public std::runtime_error {
public:
    CliError(int code, const QString& message) : std::runtime_error(message.toStdString()), m_code(code) {}
    int code() const { return m_code; }
    QString message() const { return QString::fromStdString(what()); }

private:
    int m_code;
};

[[noreturn]] inline void usageError(const QString& message)
{
    throw CliError(kUsage, message);
}

} // namespace lumivoctl
