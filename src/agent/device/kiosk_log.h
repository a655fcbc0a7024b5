#pragma once
// Finding a kiosk program's log file and picking the error lines out of what was appended.
#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <optional>

namespace lumivo {

inline constexpr char kDefaultErrorPattern[] = "error|exception|fatal";
// One check reads at most this many new bytes (the newest); a log that grew by more skips the rest.
inline constexpr qint64 kMaxLogBytesPerCheck = 1 << 20;
// An alert's body is the last matching line, cut to this many characters.
inline constexpr int kLogLineLimit = 300;

// The file a `logPath` setting means now: a file, the newest file of a folder, or the newest file
// of a folder whose name matches the "*" pattern of the last component. Only regular files count.
std::optional<QString> resolveLogFile(const QString& logPath);
// The regular file directly inside `folder` with the latest modification time whose name matches
// `pattern` ("*" = any run of characters; all files when empty); the first listed wins a tie.
std::optional<QString> latestFileIn(const QString& folder, const QString& pattern = {});

// The entry's pattern, case-insensitive; the default when it is empty or does not compile.
QRegularExpression errorPattern(const QString& setting);

struct LogMatches {
    int count = 0;
    QString lastLine;
};
// The trimmed, non-empty lines of `bytes` (UTF-8, malformed sequences replaced) that `pattern`
// matches anywhere.
LogMatches matchLines(const QByteArray& bytes, const QRegularExpression& pattern);

} // namespace lumivo
