#include "base/file_io.h"

#include "base/errors.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

[[noreturn]] void fail(const QString& path, int error)
{
    throw AgentError(QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error))));
}

} // namespace

void writeFileAtomically(const QString& path, const QByteArray& content, mode_t mode)
{
    const QString temporary = QStringLiteral("%1.%2.tmp").arg(path).arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                          QLatin1Char('0'));
    const QByteArray temporaryPath = QFile::encodeName(temporary);
    const int fd = ::open(temporaryPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0)
        fail(path, errno);

    auto abandon = [&](int error) {
        ::close(fd);
        ::unlink(temporaryPath.constData());
        fail(path, error);
    };
    // The umask may have narrowed or widened nothing here, but be explicit: the file holds a token.
    if (::fchmod(fd, mode) != 0)
        abandon(errno);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, static_cast<size_t>(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            abandon(errno);
        }
        written += n;
    }
    if (::fsync(fd) != 0)
        abandon(errno);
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

} // namespace lumivo
