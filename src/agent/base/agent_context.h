#pragma once
// The narrow view of the agent that each subsystem gets: the current configuration, the history,
// the error shown on the console, and the change notification.
#include "base/agent_config.h"
#include "base/history.h"

#include <QString>
#include <optional>

namespace lumivo {

class AgentContext {
public:
    virtual ~AgentContext() = default;

    // The current record, or nullptr before the first load.
    virtual const AgentConfig* config() const = 0;
    // Loads the configuration again and replaces the record (throws when loading fails).
    virtual const AgentConfig& reloadConfig() = 0;
    // The current record, loading one first when none is loaded yet.
    virtual const AgentConfig& ensureConfig() = 0;

    virtual void addHistory(const QString& message, const QString& entryLevel = level::info) = 0;
    virtual const std::optional<QString>& lastError() const = 0;
    virtual void setLastError(const std::optional<QString>& text) = 0;
    // Tells every listener that something shown has changed.
    virtual void notify() = 0;
};

} // namespace lumivo
