/*
 * Replaces a file's content so that readers see either the old or the new bytes. The new bytes go
 * to a temporary file in the same folder, which is flushed and then renamed over the target.
 * Temporary names come from temporaryFor and are recognised by isTemporaryOf. Because both use the
 * same pattern, removeInterruptedWrites deletes only leftovers of this writer. Every failure
 * becomes an AgentError naming the path and the OS error.
 */
#include "base/file_io.h"

#include "base/errors.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

const QLatin1String kTemporarySuffix(".tmp");
constexpr int kTemporaryTagLength = 8; // the random part, in hex

QString temporaryFor(const QString& path)
{
    // Joined, not arg()-ed: a "%1" inside the path must stay as it is.
    const QString tag = QString::number(QRandomGenerator::global()->generate(), 16);
    // generate() gives 32 bits, so at most 8 hex digits; padding makes it exactly 8 (0x1f becomes
    // "0000001f"), which isTemporaryOf relies on.
    return path + QLatin1Char('.') + tag.rightJustified(kTemporaryTagLength, QLatin1Char('0')) + kTemporarySuffix;
}

// Whether `name` is "<target>.<8 hex>.tmp".
bool isTemporaryOf(const QString& name, const QString& target)
{
    // The length check comes first: the name must be the target, a dot, 8 hex digits and ".tmp",
    // so 13 characters longer than the target.
    if (name.size() != target.size() + 1 + kTemporaryTagLength + kTemporarySuffix.size() ||
        !name.startsWith(target + QLatin1Char('.')) || !name.endsWith(kTemporarySuffix))
        return false;
    const QStringView tag = QStringView(name).mid(target.size() + 1, kTemporaryTagLength);
    // Only lowercase digits are accepted, since QString::number in base 16 writes no uppercase.
    return std::all_of(tag.begin(), tag.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

[[noreturn]] void fail(const QString& path, int error)
{
    throw AgentError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

int writeAll(int fd, const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            // An interrupted write is retried, and a short write goes on from the bytes already
            // written.
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += n;
    }
    return 0;
}

void writeFileAtomically(const QString& path, const QByteArray& content, mode_t mode)
{
    const QByteArray temporaryPath = QFile::encodeName(temporaryFor(path));
    // O_EXCL makes a clash with an existing name fail instead of reusing that file, and O_NOFOLLOW
    // refuses a link at the temporary path.
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        fail(path, errno);

    // Closes the descriptor and deletes the temporary file before throwing, so a failed step
    // leaves no leftover and the target untouched.
    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporaryPath.constData());
        fail(path, error);
    };
    // The umask may have narrowed or widened nothing here, but be explicit: the file holds a token.
    if (::fchmod(fd, mode) != 0)
        abandon(errno);
    if (const int error = writeAll(fd, content))
        abandon(error);
    // Flushed before the rename, so the new name never points at content that is not yet on disk.
    if (::fsync(fd) != 0)
        abandon(errno);
    // The descriptor is gone once close returns, even on failure, so only the temporary file is
    // removed here.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        fail(path, error);
    }
    if (::rename(temporaryPath.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(temporaryPath.constData());
        fail(path, error);
    }
}

int removeInterruptedWrites(const QString& path)
{
    const QFileInfo target(path);
    const QDir folder = target.absoluteDir();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({QLatin1Char('*') + kTemporarySuffix}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : candidates) {
        // Matching ".tmp" is not enough: "config.json.bak.tmp" is not a temporary of "config.json"
        // and stays.
        if (!isTemporaryOf(name, target.fileName()))
            continue;
        const QByteArray file = QFile::encodeName(folder.filePath(name));
        struct stat info {};
        // lstat: a link with our name is not ours to follow or remove.
        if (::lstat(file.constData(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        // Only successful removals are counted.
        if (::unlink(file.constData()) == 0)
            ++removed;
    }
    return removed;
}

} // namespace lumivo
