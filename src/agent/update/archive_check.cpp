#include "update/archive_check.h"

#include "base/errors.h"

#include <QHash>
#include <QStringList>
#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <vector>

namespace lumivo::update {
namespace {

struct ArchiveCloser {
    void operator()(archive* a) const { archive_read_free(a); }
};

// Text that cannot name a place inside the unpack folder on any reading ("" is the folder itself).
bool unusable(const QString& path)
{
    return path.startsWith(u'/') || path.contains(u'\\') || path.contains(QChar(0));
}

// The links the archive makes, by their place in the unpack folder, and the hops a resolution may
// take before a chain of them counts as a loop.
using Links = QHash<QString, QString>;
constexpr int kMaxLinkHops = 40;

// Where `path`, read from the folder `base`, lands once the unpacked links on its way are
// followed as the kernel would ("a/link/.." is the folder above the link's target, not "a");
// none when it leaves the unpack folder or loops. `hops` counts the links followed.
std::optional<QStringList> resolve(const Links& links, QStringList base, const QString& path, int& hops)
{
    if (unusable(path))
        return std::nullopt;
    for (const QString& part : path.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (base.isEmpty())
                return std::nullopt;
            base.removeLast();
            continue;
        }
        base.append(part);
        const auto link = links.constFind(base.join(u'/'));
        if (link == links.cend())
            continue;
        if (++hops > kMaxLinkHops)
            return std::nullopt;
        base.removeLast();
        const std::optional<QStringList> landed = resolve(links, base, *link, hops);
        if (!landed)
            return std::nullopt;
        base = *landed;
    }
    return base;
}

struct Entry {
    QString name;
    QString folder; // the name without its last part
    QStringList place; // where the entry itself lands, its folders read as text
    QString symlink;
    QString hardlink;
};

} // namespace

void checkArchiveEntries(const QString& archivePath)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    archive_read_support_format_zip(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath.toLocal8Bit().constData(), 64 * 1024) != ARCHIVE_OK)
        throw StateError(QStringLiteral("update package is not a readable archive: %1")
                             .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
    const auto leaves = [](const char* what, const QString& name) {
        return StateError(QStringLiteral("update package %1 leaves the unpack folder: %2").arg(QLatin1String(what), name));
    };
    // Every entry first: a link may be used by an entry that comes before it in the archive.
    std::vector<Entry> entries;
    Links links;
    const Links none;
    archive_entry* header = nullptr;
    for (;;) {
        const int status = archive_read_next_header(reader.get(), &header);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw StateError(QStringLiteral("update package is not a readable archive: %1")
                                 .arg(QString::fromLocal8Bit(archive_error_string(reader.get()))));
        Entry entry;
        const char* rawName = archive_entry_pathname(header);
        entry.name = rawName ? QString::fromUtf8(rawName) : QString();
        QStringList parts = entry.name.split(u'/', Qt::SkipEmptyParts);
        if (unusable(entry.name) || parts.isEmpty() || parts.last() == u"." || parts.last() == u"..")
            throw leaves("entry", entry.name);
        const QString last = parts.takeLast();
        entry.folder = parts.join(u'/');
        int hops = 0;
        const std::optional<QStringList> folder = resolve(none, {}, entry.folder, hops);
        if (!folder)
            throw leaves("entry", entry.name);
        entry.place = *folder;
        entry.place.append(last);
        if (const char* link = archive_entry_hardlink(header))
            entry.hardlink = QString::fromUtf8(link);
        if (archive_entry_filetype(header) == AE_IFLNK) {
            const char* target = archive_entry_symlink(header);
            entry.symlink = target ? QString::fromUtf8(target) : QString();
            if (entry.symlink.isEmpty())
                throw leaves("link", entry.name);
            links.insert(entry.place.join(u'/'), entry.symlink);
        }
        entries.push_back(std::move(entry));
        archive_read_data_skip(reader.get());
    }
    if (entries.empty())
        throw StateError(QStringLiteral("update package is empty"));

    for (const Entry& entry : entries) {
        // Nothing is unpacked through a link: the folders of every name are real folders.
        int hops = 0;
        const std::optional<QStringList> folder = resolve(links, {}, entry.folder, hops);
        if (!folder || hops > 0)
            throw leaves("entry", entry.name);
        // Link targets are read from the link's own folder, through every link before them.
        hops = 0;
        if (!entry.hardlink.isEmpty() && !resolve(links, {}, entry.hardlink, hops))
            throw leaves("link", entry.name);
        hops = 0;
        if (!entry.symlink.isEmpty() && !resolve(links, *folder, entry.symlink, hops))
            throw leaves("link", entry.name);
    }
}

} // namespace lumivo::update
