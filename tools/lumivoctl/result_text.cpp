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
        throw CliError(kAgentError, QStringLiteral("agent error: ") + orDash(textOf(result, "error")));
}

} // namespace lumivoctl
