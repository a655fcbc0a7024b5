#pragma once
// The watch list file: {"watched": [entry, ...]}. Entries keep every key they were read with,
// so a rewrite never drops what a technician or a newer agent put there.
#include "base/json.h"

#include <QString>
#include <QStringList>

namespace lumivo {

// Larger files are not watch lists a person wrote; they read as empty and are never overwritten.
inline constexpr qint64 kMaxWatchFileBytes = 1 << 20;

// The file's object; an absent, unreadable, oversized or invalid file, or one whose top level is
// not an object, reads as an empty object.
Json readWatchFile(const QString& file);
// The object entries of "watched", in file order (other elements are ignored).
Json watchedEntries(const Json& document);
// Replaces "watched" in `document` with `entries` and writes it whole, compact, owner-only and
// atomically. Throws when the file cannot be written, or when it exists but is too large to have
// been read (it would be lost).
void writeWatchFile(const QString& file, Json document, const Json& entries);

// The fields of one entry, with the defaults of an absent key.
QString entryName(const Json& entry);
QString entryPath(const Json& entry);
QStringList entryArgs(const Json& entry);
// NAME=VALUE settings for the program's environment ("env"), e.g. from the launcher it was
// registered from.
QStringList entryEnvironment(const Json& entry);
// The command line the program runs with: the trimmed path and the arguments, joined by spaces as
// the kernel's process list shows them. What the program's process is told apart by: the path
// alone is also part of other programs' command lines (an editor open on it, a shell starting it).
QString entryCommandLine(const Json& entry);
// Only the JSON literal false switches automatic start off.
bool entryAutoStart(const Json& entry);

// Whether two program names are the same program (case-insensitive).
bool sameProgram(const QString& a, const QString& b);

} // namespace lumivo
