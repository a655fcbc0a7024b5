/*
 * Turns the parsed command line into what the verb handlers need: the device token, one agent
 * client and range-checked numeric options. The Session keeps the invocation and an Output chosen
 * by --json. agent() builds its AgentClient on the first call from --agent, the resolved token and
 * the timeout, then returns that same client for the rest of the run. So the token lookup, and its
 * --token warning, happen only for verbs that reach the agent.
 */
#include "session.h"

#include "exit_codes.h"

#include <QFile>
#include <cstdio>

namespace lumivoctl {
namespace {

// Long enough for a command that waits for the consent prompt at the site (60 s).
constexpr int kDefaultTimeoutSeconds = 90;

QString readTokenFile(const QString& path)
{
    QFile file;
    // When the path is "-", QFile opens standard input; otherwise the comma expression sets the
    // file name before opening.
    const bool opened =
        path == u"-" ? file.open(stdin, QIODevice::ReadOnly) : (file.setFileName(path), file.open(QIODevice::ReadOnly));
    if (!opened)
        throw CliError(kLocalFile, QStringLiteral("--token-file: cannot read %1: %2").arg(path, file.errorString()));
    // Only the first line counts, read up to a 4096-byte limit; trimmed() drops its line end, so a
    // file holding "abc\n" yields "abc".
    const QString token = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (token.isEmpty())
        throw CliError(kUsage, QStringLiteral("--token-file: %1 holds no token on its first line").arg(path));
    return token;
}

} // namespace

// The order is fixed: a --token wins even when --token-file or LUMIVO_TOKEN is also set. A blank
// --token is a usage error, while a blank LUMIVO_TOKEN counts as unset; with no source the result
// is nullopt.
std::optional<QString> resolveToken(const Invocation& args, const Output& output)
{
    if (const auto token = args.value(QStringLiteral("token"))) {
        output.warning(QStringLiteral("a token given with --token is visible to other users of this machine (ps, "
                                      "shell history); prefer --token-file or LUMIVO_TOKEN"));
        if (token->trimmed().isEmpty())
            usageError(QStringLiteral("--token: empty token"));
        return token->trimmed();
    }
    if (const auto file = args.value(QStringLiteral("token-file")))
        return readTokenFile(*file);
    const QString fromEnvironment = qEnvironmentVariable("LUMIVO_TOKEN").trimmed();
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return std::nullopt;
}

// m_output reads the --json flag from m_args; this works because m_args is declared, and so
// constructed, before m_output.
Session::Session(Invocation invocation) : m_args(std::move(invocation)), m_output(m_args.flag(QStringLiteral("json")))
{}

std::chrono::milliseconds Session::timeout() const
{
    // Seconds from --timeout (0.1 to 86400, default 90) become milliseconds, and the cast
    // truncates: --timeout 2.5 gives 2500 ms.
    return std::chrono::milliseconds(
        static_cast<qint64>(numberOption(QStringLiteral("timeout"), kDefaultTimeoutSeconds, 0.1, 86400) * 1000));
}

AgentClient& Session::agent()
{
    if (!m_agent) {
        const AgentAddress address = parseAgentAddress(
            m_args.value(QStringLiteral("agent")).value_or(QStringLiteral("127.0.0.1:%1").arg(kDefaultAgentPort)));
        m_agent = std::make_unique<AgentClient>(address, resolveToken(m_args, m_output), timeout());
    }
    return *m_agent;
}

int Session::intOption(const QString& name, int fallback, int low, int high) const
{
    const auto text = m_args.value(name);
    if (!text)
        return fallback;
    bool ok = false;
    const int value = text->toInt(&ok);
    if (!ok || value < low || value > high)
        usageError(QStringLiteral("--%1: expected a whole number from %2 to %3, got '%4'")
                       .arg(name)
                       .arg(low)
                       .arg(high)
                       .arg(*text));
    return value;
}

double Session::numberOption(const QString& name, double fallback, double low, double high) const
{
    const auto text = m_args.value(name);
    if (!text)
        return fallback;
    bool ok = false;
    const double value = text->toDouble(&ok);
    // Written as a negated range test so that a NaN, for which every comparison is false, is
    // rejected too.
    if (!ok || !(value >= low && value <= high))
        usageError(
            QStringLiteral("--%1: expected a number from %2 to %3, got '%4'").arg(name).arg(low).arg(high).arg(*text));
    return value;
}

} // namespace lumivoctl
