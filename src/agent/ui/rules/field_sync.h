#pragma once
// The pairing form's fields follow the configuration until the user types in them; from then on
// they keep the user's text.
#include "base/agent_config.h"

#include <QString>
#include <optional>

namespace lumivo::ui {

class FieldSync {
public:
    explicit FieldSync(bool upper) : m_upper(upper) {}

    // Returns the text the field must show now (nullopt = leave the field alone) and remembers
    // `configValue` as the last value copied from the configuration.
    std::optional<QString> sync(const QString& fieldText, const QString& configValue);

private:
    QString normalised(const QString& text) const;

    bool m_upper;
    QString m_synced;
};

// The install code to show: the current one, else the last one used, trimmed and upper-cased.
QString installCodeFromConfig(const AgentConfig& config);
// The device name to show: the current one, else the last one used, trimmed.
QString deviceNameFromConfig(const AgentConfig& config);

} // namespace lumivo::ui
