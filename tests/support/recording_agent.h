#pragma once
// An agent context for subsystem tests: it records the history and the notifications, and holds a
// configuration record only when a test gives it one (or something asks for one).
#include "base/agent_context.h"
#include "base/clock.h"

#include <QStringList>
#include <functional>
#include <optional>

namespace lumivo::test {

class RecordingAgent : public AgentContext {
public:
    std::optional<AgentConfig> record;
    QList<AgentHistoryEntry> entries; // oldest first
    int notifications = 0;
    // Sees the state at every notification, including states that last only until the next tick.
    std::function<void()> onNotify;

    const AgentConfig* config() const override { return record ? &*record : nullptr; }
    const AgentConfig& reloadConfig() override { return ensureConfig(); }
    const AgentConfig& ensureConfig() override
    {
        if (!record)
            record.emplace();
        return *record;
    }
    void addHistory(const QString& message, const QString& entryLevel) override
    {
        entries.append({AgentClock::instance().nowLocal(), entryLevel, message});
        notify(); // as the agent's history does
    }
    const std::optional<QString>& lastError() const override { return m_lastError; }
    void setLastError(const std::optional<QString>& text) override { m_lastError = text; }
    void notify() override
    {
        ++notifications;
        if (onNotify)
            onNotify();
    }

    QStringList messages() const
    {
        QStringList out;
        for (const auto& e : entries)
            out << e.message;
        return out;
    }

private:
    std::optional<QString> m_lastError;
};

} // namespace lumivo::test
