#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>

namespace lumivo {

// Replaces `path` with `content` so that a crash never leaves a half-written file: the bytes go to
// a temporary file with `mode` in the same folder, are flushed to disk, then renamed over `path`.
// Throws AgentError with the OS error text when any step fails; `path` is then untouched.
void writeFileAtomically(const QString& path, const QByteArray& content, mode_t mode);

} // namespace lumivo
