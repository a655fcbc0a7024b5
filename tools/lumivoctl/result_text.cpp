#include "result_text.h"

#include "exit_codes.h"

namespace lumivoctl {

void printMembers(const Output& out, const Json& result)
{
    if (!result.is_object()) {
        out.line(QString::fromStdString(result.dump()));
        return;
    }
    for (const auto& [key, value] : result.items())
        out.line(QStringLiteral("%1: %2").arg(QString::fromStdString(key),
                                              value.is_string() ? QString::fromStdString(value.get<std::string>())
                                                                : QString::fromStdString(value.dump())));
}

void failOnResultError(const Json& result)
{
    if (result.is_object() && result.contains("ok") && result["ok"] == false)
        throw CliError(kAgentError, QStringLiteral("agent error: ") + orDash(failureText(result)));
}

QString failureText(const Json& answer)
{
    // The agent's plain sentence for people when it sends one; its "error" is meant for programs.
    const QString message = textOf(answer, "message");
    if (!message.isEmpty())
        return message;
    const QString error = textOf(answer, "error");
    // An agent that sends no sentence: its host's "no such method" says only that it has no display
    // (or no host) for it.
    static const QString missing = QStringLiteral("MissingPluginException(No implementation found for method ");
    if (error.startsWith(missing)) {
        const QString method = error.mid(missing.size()).section(u' ', 0, 0);
        return QStringLiteral("the agent cannot do this here (it runs without a display or without its native "
                              "host: no \"%1\")")
            .arg(method);
    }
    return error;
}

} // namespace lumivoctl
