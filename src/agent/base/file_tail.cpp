/*
 * Reads the end of a regular file within a byte bound. readFileTail checks the type with fstat on
 * the descriptor it opened, so the file it checks is the file it reads. Bytes past the bound are
 * reported as skipped, not read.
 */
#include "base/file_tail.h"

#include "base/unique_fd.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace lumivo {

std::optional<qint64> regularFileSize(const QString& path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return static_cast<qint64>(info.st_size);
}

std::optional<FileSlice> readFileTail(const QString& path, qint64 from, qint64 limit)
{
    // Non-blocking open: a FIFO without a writer must not stall the event loop.
    const UniqueFd fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    FileSlice slice;
    slice.size = info.st_size;
    // Example: size 1000, from 200, limit 300 gives start 700, 500 skipped and 300 wanted. If the
    // file shrank below `from`, 0 bytes are wanted.
    const qint64 start = std::max(from, slice.size - limit);
    slice.skippedBytes = std::max<qint64>(0, start - from);
    const qint64 wanted = std::max<qint64>(0, slice.size - start);
    slice.bytes.resize(wanted);
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(fd.get(), slice.bytes.data() + got, wanted - got, start + got);
        if (n < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file shrank after fstat; the loop stops and the buffer is cut to
        // what arrived.
        if (n <= 0)
            break;
        got += n;
    }
    slice.bytes.truncate(got);
    return slice;
}

} // namespace lumivo
