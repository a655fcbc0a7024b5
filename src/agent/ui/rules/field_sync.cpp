/*
 * Decides when a pairing-form field is overwritten from the configuration, comparing trimmed texts
 * (upper-cased too when m_upper is set). It also picks the current or last-used configuration
 * value to show.
 */
#include "ui/rules/field_sync.h"

namespace lumivo::ui {

QString FieldSync::normalised(const QString& text) const
{
    const QString trimmed = text.trimmed();
    return m_upper ? trimmed.toUpper() : trimmed;
}

std::optional<QString> FieldSync::sync(const QString& fieldText, const QString& configValue)
{
    const QString value = normalised(configValue);
    const QString shown = normalised(fieldText);
    std::optional<QString> replacement;
    // Only a field still showing the last copied value is replaced. For example, with upper set,
    // synced "AB", field "ab " and config "CD", the field gets "CD". m_synced starts empty, so a
    // blank field takes the first value.
    if (shown == m_synced && shown != value)
        replacement = value;
    // Remembered even when the field is left alone, so later changes are measured against the
    // newest configuration value.
    m_synced = value;
    return replacement;
}

namespace {

QString firstNonEmpty(const QString& current, const QString& last)
{
    const QString trimmed = current.trimmed();
    // Both values blank gives an empty text.
    return trimmed.isEmpty() ? last.trimmed() : trimmed;
}

} // namespace

QString installCodeFromConfig(const AgentConfig& config)
{
    return firstNonEmpty(config.installCode, config.lastInstallCode).toUpper();
}

QString deviceNameFromConfig(const AgentConfig& config)
{
    return firstNonEmpty(config.deviceName, config.lastDeviceName);
}

} // namespace lumivo::ui
