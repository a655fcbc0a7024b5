// Dropping a picked file's clean pages takes them out of the process's resident set but leaves
// them in the file cache, and the mapping still reads the file's bytes. A mapping that holds the
// process's own copies (written, or written then sealed read-only as relocated library data is),
// a writable one and one not picked keep their pages and their bytes; a file also mapped by a
// mapping that stays (as another process would) is dropped from the picked mapping all the same.
#include "platform/clean_file_pages.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace lumivo {
namespace {

constexpr size_t pageSize = 4096;
constexpr size_t fileSize = 256 * pageSize;

// Resident kB of the mapping starting at `address`, from /proc/self/smaps (-1 when not found).
long residentKb(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray start = QByteArray::number(reinterpret_cast<quintptr>(address), 16) + '-';
    bool inMapping = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        if (!line.split(' ').first().endsWith(':')) // a mapping's first line, then its "Name: value" lines
            inMapping = line.startsWith(start);
        else if (inMapping && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Pages of the mapping's file in the system's file cache, mapped here or not.
size_t cachedPages(char* bytes)
{
    std::vector<unsigned char> inCore(fileSize / pageSize);
    if (mincore(bytes, fileSize, inCore.data()) != 0)
        return 0;
    size_t cached = 0;
    for (const unsigned char page : inCore)
        cached += page & 1;
    return cached;
}

// A file of `fileSize` 'x' bytes, written to disk so its cached pages are clean.
std::string writeFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(fileSize, 'x'));
    file.flush();
    EXPECT_EQ(fdatasync(file.handle()), 0);
    return QFile::encodeName(path).toStdString();
}

enum class Use {
    readShared,           // read-only shared mapping, read
    readPrivate,          // read-only private mapping, read (library code, fonts)
    writtenThenSealed,    // private, one page written, then made read-only (relocated data)
    writablePrivate,      // private and writable, only read: may be written any moment
    writtenPrivate,       // private and writable, one page written
    notPicked,            // read-only shared mapping of a file not picked
    sharedWithAKeptAlias, // the picked path of a file also mapped through a path not picked
};

struct Case {
    const char* name;
    Use use;
    bool dropped;
};

struct Mapped {
    Case kase;
    std::string path;
    char* bytes = nullptr;
};

TEST(CleanFilePages, OnlyPickedPagesHoldingNothingOfTheProcessAreDropped)
{
    // On disk beside the tests: a file in memory (tmpfs) has no disk copy and no cache to keep.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("clean-pages-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const std::vector<Case> cases = {
        {"read shared", Use::readShared, true},
        {"read private", Use::readPrivate, true},
        {"written then sealed", Use::writtenThenSealed, false},
        {"writable private", Use::writablePrivate, false},
        {"written private", Use::writtenPrivate, false},
        {"not picked", Use::notPicked, false},
        {"shared with a kept alias", Use::sharedWithAKeptAlias, true},
    };
    constexpr size_t writtenPage = 3 * pageSize;
    std::vector<Mapped> mapped;
    std::vector<std::string> picked;
    char* alias = nullptr; // the not-picked mapping of the shared case's file
    for (const Case& kase : cases) {
        Mapped one{kase, writeFile(dir.filePath(QStringLiteral("%1.ttf").arg(mapped.size())))};
        const bool writable =
            kase.use == Use::writablePrivate || kase.use == Use::writtenPrivate || kase.use == Use::writtenThenSealed;
        const bool shared = kase.use == Use::readShared || kase.use == Use::notPicked;
        const int fd = ::open(one.path.c_str(), O_RDONLY);
        one.bytes = static_cast<char*>(mmap(nullptr, fileSize, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                                            shared ? MAP_SHARED : MAP_PRIVATE, fd, 0));
        ::close(fd);
        ASSERT_NE(one.bytes, MAP_FAILED) << kase.name;
        volatile char sum = 0;
        for (size_t offset = 0; offset < fileSize; offset += pageSize)
            sum = sum + one.bytes[offset];
        if (kase.use == Use::writtenPrivate || kase.use == Use::writtenThenSealed)
            one.bytes[writtenPage] = 'y';
        if (kase.use == Use::writtenThenSealed) {
            ASSERT_EQ(mprotect(one.bytes, fileSize, PROT_READ), 0);
        }
        if (kase.use == Use::sharedWithAKeptAlias) {
            const std::string aliasPath = one.path + ".alias";
            ASSERT_EQ(::link(one.path.c_str(), aliasPath.c_str()), 0);
            const int aliasFd = ::open(aliasPath.c_str(), O_RDONLY);
            alias = static_cast<char*>(mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, aliasFd, 0));
            ::close(aliasFd);
            ASSERT_NE(alias, MAP_FAILED);
            for (size_t offset = 0; offset < fileSize; offset += pageSize)
                sum = sum + alias[offset];
        }
        if (kase.use != Use::notPicked)
            picked.push_back(one.path);
        mapped.push_back(one);
    }
    if (residentKb(mapped.front().bytes) < 0)
        GTEST_SKIP() << "no /proc/self/smaps on this system";

    bool offeredAnonymous = false;
    const size_t dropped = dropCleanFilePages([&](std::string_view path) {
        offeredAnonymous = offeredAnonymous || !path.starts_with('/');
        return std::find(picked.begin(), picked.end(), path) != picked.end();
    });

    EXPECT_FALSE(offeredAnonymous);
    size_t expected = 0;
    for (const Mapped& one : mapped) {
        SCOPED_TRACE(one.kase.name);
        if (one.kase.dropped) {
            expected += fileSize;
            EXPECT_EQ(residentKb(one.bytes), 0);
            EXPECT_EQ(cachedPages(one.bytes), fileSize / pageSize); // nothing to read from disk again
        } else {
            EXPECT_EQ(residentKb(one.bytes), static_cast<long>(fileSize / 1024));
        }
        const bool written = one.kase.use == Use::writtenPrivate || one.kase.use == Use::writtenThenSealed;
        EXPECT_EQ(one.bytes[writtenPage], written ? 'y' : 'x');
        EXPECT_EQ(one.bytes[fileSize - 1], 'x');
    }
    EXPECT_EQ(dropped, expected);
    EXPECT_EQ(residentKb(alias), static_cast<long>(fileSize / 1024));
    munmap(alias, fileSize);
    for (const Mapped& one : mapped)
        munmap(one.bytes, fileSize);
}

} // namespace
} // namespace lumivo
