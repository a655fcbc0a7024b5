#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace lumivo {

// Writes all of `bytes` to `fd`, going on after short and interrupted writes. 0 once everything is
// written, else the errno of the write that failed.
int writeAll(int fd, const QByteArray& bytes);

// Replaces `path` with `content` so that a crash never leaves a half-written file: the bytes go to
// a temporary file with `mode` in the same folder, are flushed to disk, then renamed over `path`.
// Throws AgentError with the OS error text when any step fails; `path` is then untouched.
void writeFileAtomically(const QString& path, const QByteArray& content, mode_t mode);

// Removes the temporary files writeFileAtomically left beside `path` when a save was cut short (a
// kill or power loss between creating and renaming): only names it makes ("<name>.<8 hex>.tmp"),
// only regular files of this user. Call it only where no other save of `path` can be running.
// Returns how many were removed.
int removeInterruptedWrites(const QString& path);

} // namespace lumivo
