#include "update/archive_check.h"

#include "base/errors.h"

#include <QStringList>
#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace lumivo::update {
namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Whether `path`, taken relative to `base` (a folder inside the unpack folder, "" for its top),
// stays inside the unpack folder.
bool staysInside(const QString& base, const QString& path)
{
    if (path.isEmpty() || path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0)))
        return false;
    QStringList parts = base.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (parts.isEmpty())
                return false;
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return true;
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

} // namespace

void checkArchiveEntries(const QString& archivePath)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.toLocal8Bit().constData(), 64 * 1024) != ARCHIVE_OK)
        throw StateError(QStringLiteral("update package is not a readable archive: %1")
                             .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
    archive_entry* entry = nullptr;
    int entries = 0;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw StateError(QStringLiteral("update package is not a readable archive: %1")
                                 .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
        ++entries;
        const char* rawName = archive_entry_pathname(entry);
        const QString name = rawName ? QString::fromUtf8(rawName) : QString();
        if (!staysInside(QString(), name))
            throw StateError(QStringLiteral("update package entry leaves the unpack folder: %1").arg(name));
        if (const char* link = archive_entry_hardlink(entry); link && !staysInside(QString(), QString::fromUtf8(link)))
            throw StateError(QStringLiteral("update package link leaves the unpack folder: %1").arg(name));
        if (archive_entry_filetype(entry) == AE_IFLNK) {
            const char* target = archive_entry_symlink(entry);
            if (!target || !staysInside(folderOf(name), QString::fromUtf8(target)))
                throw StateError(QStringLiteral("update package link leaves the unpack folder: %1").arg(name));
        }
        archive_read_data_skip(reader.get());
    }
    if (entries == 0)
        throw StateError(QStringLiteral("update package is empty"));
}

} // namespace lumivo::update
