#include "remote/file_transfer.h"

#include "base/errors.h"
#include "base/file_io.h"
#include "base/history.h"
#include "base/input_limits.h"
#include "base/unique_fd.h"
#include "l10n/tr.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumivo {
namespace {

constexpr qint64 kDefaultChunk = 262144;

qint64 intOr(const Json& payload, const char* key, qint64 fallback)
{
    bool ok = false;
    const qint64 value = memberText(payload, key).trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

QString requireName(const Json& payload)
{
    const auto it = payload.find("name");
    const std::optional<QString> name = safeFileName(it != payload.end() ? *it : Json());
    if (!name)
        throw TextError(QStringLiteral("invalid file name"));
    return *name;
}

[[noreturn]] void failWithErrno(const QString& name, int error)
{
    if (error == ELOOP)
        throw TextError(QStringLiteral("refusing to follow a link: ") + name);
    throw TextError(QStringLiteral("%1: %2").arg(name, QString::fromLocal8Bit(std::strerror(error))));
}


QByteArray pathOf(const QString& name) { return QFile::encodeName(transferDir() + QLatin1Char('/') + name); }

// Opens without waiting: a FIFO in the folder would otherwise hold the event loop until a peer
// opens its other end. Anything but a regular file is refused once open.
UniqueFd openRegular(const QString& name, int flags, bool missingIsNotFound)
{
    UniqueFd fd(::open(pathOf(name).constData(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        if (missingIsNotFound && errno == ENOENT)
            throw TextError(QStringLiteral("file not found: ") + name);
        // A FIFO opened for writing with nobody reading it.
        if (errno == ENXIO)
            throw TextError(QStringLiteral("not a regular file: ") + name);
        failWithErrno(name, errno);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failWithErrno(name, errno);
    if (!S_ISREG(st.st_mode))
        throw TextError(QStringLiteral("not a regular file: ") + name);
    // Regular files never block; blocking mode keeps write() simple.
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

} // namespace

QString transferDir()
{
    QString base;
    for (const char* variable : {"USERPROFILE", "HOME"}) {
        if (qEnvironmentVariableIsSet(variable)) {
            base = qEnvironmentVariable(variable);
            break;
        }
    }
    if (base.isNull())
        base = QDir::tempPath();
    const QString folder = base + QStringLiteral("/Downloads/Lumivo");
    QDir().mkpath(folder);
    return folder;
}

std::optional<QString> safeFileName(const Json& value)
{
    const QString text = jsonText(value).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString last = text.split(QRegularExpression(QStringLiteral("[/\\\\]"))).last();
    if (last.isEmpty() || last == u"." || last == u".." || last.contains(QStringLiteral("..")))
        return std::nullopt;
    // A name is shown in the history and the banner: newlines and terminal escapes could forge
    // entries there.
    for (const QChar c : last)
        if (c.category() == QChar::Other_Control)
            return std::nullopt;
    return last;
}

Json FileTransfer::filesList() const
{
    const QString folder = transferDir();
    std::vector<Json> files;
    // Regular files only: folders, links, FIFOs, sockets and devices are not offered.
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden);
    for (const QFileInfo& info : entries) {
        struct stat st {};
        if (::lstat(QFile::encodeName(info.filePath()).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        files.push_back({{"name", toJson(info.fileName())},
                         {"size", info.size()},
                         {"mtime", info.lastModified().toMSecsSinceEpoch()}});
    }
    std::sort(files.begin(), files.end(), [](const Json& a, const Json& b) {
        return a["mtime"].dump() > b["mtime"].dump();
    });
    return {{"folder", toJson(folder)}, {"files", files}};
}

Json FileTransfer::filesRead(const Json& payload) const
{
    const QString name = requireName(payload);
    const qint64 offset = intOr(payload, "offset", 0);
    const qint64 length = intOr(payload, "length", kDefaultChunk);

    const UniqueFd fd = openRegular(name, O_RDONLY, true);
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        failWithErrno(name, errno);
    const qint64 size = st.st_size;
    const qint64 position = std::clamp<qint64>(offset, 0, size);
    // A chunk is held whole in memory, then as Base64: a larger request gets a shorter chunk.
    const qint64 wanted = std::min(std::clamp<qint64>(length, 0, size - position), limits::maxFileReadBytes);
    QByteArray data(static_cast<qsizetype>(wanted), Qt::Uninitialized);
    qint64 got = 0;
    while (got < wanted) {
        const ssize_t n = ::pread(fd.get(), data.data() + got, static_cast<size_t>(wanted - got), position + got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            failWithErrno(name, errno);
        if (n == 0)
            break;
        got += n;
    }
    data.truncate(static_cast<qsizetype>(got));
    return {{"name", toJson(name)},
            {"size", size},
            {"offset", offset},
            {"data", data.toBase64().toStdString()},
            {"eof", offset + got >= size}};
}

Json FileTransfer::filesWrite(const Json& payload)
{
    const QString name = requireName(payload);
    const qint64 offset = intOr(payload, "offset", 0);
    const QByteArray encoded = memberText(payload, "data").toLatin1();
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        throw TextError(QStringLiteral("FormatException: invalid Base64 data"));
    const QByteArray& data = decoded.decoded;

    // The offset only tells a first chunk (which replaces the file) from the ones that follow.
    // O_TRUNC waits until the file is known to be a regular one.
    const UniqueFd fd = openRegular(name, O_WRONLY | O_CREAT | (offset == 0 ? 0 : O_APPEND), false);
    if (offset == 0 && ::ftruncate(fd.get(), 0) != 0)
        failWithErrno(name, errno);
    if (const int error = writeAll(fd.get(), data))
        failWithErrno(name, error);
    const qsizetype written = data.size();
    struct stat st {};
    ::fstat(fd.get(), &st);
    const qint64 size = st.st_size;

    const auto last = payload.find("last");
    if (last != payload.end() && last->is_boolean() && last->get<bool>()) {
        m_addHistory(tr("파일 수신 완료: {0} ({1}B)", name, size), level::ok);
        m_showBannerNotice(tr("파일 수신: {0}", name));
    }
    return {{"name", toJson(name)}, {"written", written}, {"size", size}};
}

Json FileTransfer::filesDelete(const Json& payload)
{
    const QString name = requireName(payload);
    const QByteArray path = pathOf(name);
    // unlink never follows a link: a link in the folder goes, whatever it points at stays.
    struct stat st {};
    if (::lstat(path.constData(), &st) == 0 && ::unlink(path.constData()) != 0)
        failWithErrno(name, errno);
    return {{"name", toJson(name)}, {"deleted", true}};
}

} // namespace lumivo
