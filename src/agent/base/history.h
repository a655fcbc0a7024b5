#pragma once
#include <QDateTime>
#include <QList>
#include <QString>

namespace lumivo {

namespace level {
inline const QString info = QStringLiteral("info");
inline const QString ok = QStringLiteral("ok");
inline const QString warn = QStringLiteral("warn");
inline const QString error = QStringLiteral("error");
} // namespace level

struct AgentHistoryEntry {
    QDateTime time; // local time of the addHistory call
    QString level;
    QString message; // already translated
};

// The activity history: newest first, bounded, in memory only.
class History {
public:
    static constexpr int kCapacity = 80;

    void add(const QString& message, const QString& entryLevel);
    void clear() { m_entries.clear(); }
    const QList<AgentHistoryEntry>& entries() const { return m_entries; }

private:
    QList<AgentHistoryEntry> m_entries;
};

} // namespace lumivo
