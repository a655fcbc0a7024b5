#pragma once
// Reading what was appended to a log file, without ever blocking on something that is not a
// regular file (a FIFO, a device) and without holding more than a bounded number of bytes.
#include <QByteArray>
#include <QString>
#include <optional>

namespace lumivo {

struct FileSlice {
    qint64 size = 0;         // the file's length when it was read
    qint64 skippedBytes = 0; // new bytes before `bytes` that were not read (over the limit)
    QByteArray bytes;        // the last new bytes, at most the limit
};

// The bytes of the regular file `path` from `from` to its end, at most `limit` of them (the last
// ones). None when the path is not a regular file or cannot be read.
std::optional<FileSlice> readFileTail(const QString& path, qint64 from, qint64 limit);

// The length of the regular file `path`; none when it is not one.
std::optional<qint64> regularFileSize(const QString& path);

} // namespace lumivo
