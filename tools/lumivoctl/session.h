#pragma once
// One run of lumivoctl: the parsed command line, the output and, once a verb asks for it, the
// client of the agent it names.
#include "agent_client.h"
#include "output.h"
#include "verb_table.h"

#include <QStringList>
#include <map>
#include <memory>
#include <optional>
#include <set>

namespace lumivoctl {

struct Invocation {
    const Verb* verb = nullptr;
    QStringList operands;
    std::map<QString, QString> values; // option name -> its last value
    std::set<QString> flags;

    bool flag(const QString& name) const { return flags.count(name) > 0; }
    std::optional<QString> value(const QString& name) const
    {
        const auto it = values.find(name);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }
};

class Session {
public:
    explicit Session(Invocation invocation);

    const Invocation& args() const { return m_args; }
    const Output& out() const { return m_output; }
    // The client of the agent named by --agent, with the token of --token, --token-file or
    // LUMIVO_TOKEN (when one is given).
    AgentClient& agent();
    std::chrono::milliseconds timeout() const;

    // Option readers that fail with a usage error naming the option.
    int intOption(const QString& name, int fallback, int low, int high) const;
    double numberOption(const QString& name, double fallback, double low, double high) const;

private:
    Invocation m_args;
    Output m_output;
    std::unique_ptr<AgentClient> m_agent;
};

// The token from --token (with a warning), --token-file or LUMIVO_TOKEN, in that order.
std::optional<QString> resolveToken(const Invocation& args, const Output& output);

} // namespace lumivoctl
