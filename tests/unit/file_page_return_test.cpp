// The picked file's pages really leave the process's resident set, while a file not picked, a
// private writable mapping of the picked file and a private mapping written then sealed read-only
// (as relocated library data is) hold the process's own changes and are never offered.
#include "platform/file_page_return.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace lumivo {
namespace {

constexpr size_t fileSize = 4 << 20;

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

struct MappedFile {
    std::string path;
    char* bytes = nullptr;
    char* privateCopy = nullptr;
};

MappedFile mapFile(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(fileSize, 'x'));
    file.close();
    MappedFile mapped{QFile::encodeName(path).toStdString()};
    const int fd = ::open(mapped.path.c_str(), O_RDONLY);
    mapped.bytes = static_cast<char*>(mmap(nullptr, fileSize, PROT_READ, MAP_SHARED, fd, 0));
    mapped.privateCopy = static_cast<char*>(mmap(nullptr, fileSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0));
    ::close(fd);
    volatile char sum = 0;
    for (size_t offset = 0; offset < fileSize; offset += 4096) {
        sum = sum + mapped.bytes[offset];
        mapped.privateCopy[offset] = 'y';
    }
    return mapped;
}

TEST(FilePageReturn, OnlyThePickedFilesReadOnlyPagesGoBack)
{
    // On disk beside the tests: a file in memory (tmpfs) has no copy to read its pages back from.
    QTemporaryDir dir(QDir::current().filePath(QStringLiteral("page-return-XXXXXX")));
    ASSERT_TRUE(dir.isValid());
    const MappedFile picked = mapFile(dir.filePath(QStringLiteral("picked.ttf")));
    const MappedFile kept = mapFile(dir.filePath(QStringLiteral("kept.ttf")));
    const MappedFile sealed = mapFile(dir.filePath(QStringLiteral("sealed.ttf")));
    ASSERT_EQ(mprotect(sealed.privateCopy, fileSize, PROT_READ), 0);
    if (residentKb(picked.bytes) < 0)
        GTEST_SKIP() << "no /proc/self/smaps on this system";
    ASSERT_GE(residentKb(picked.bytes), 4000);

    int offeredSealed = 0;
    bool offeredAnonymous = false;
    const size_t advised = returnFilePagesToSystem([&](std::string_view path) {
        offeredAnonymous = offeredAnonymous || !path.starts_with('/');
        offeredSealed += path == sealed.path;
        return path == picked.path;
    });

    EXPECT_EQ(advised, fileSize);
    EXPECT_FALSE(offeredAnonymous);
    EXPECT_EQ(offeredSealed, 1); // its shared read-only mapping only
    EXPECT_LT(residentKb(picked.bytes), 400);
    EXPECT_GE(residentKb(kept.bytes), 4000);
    for (const MappedFile* mapped : {&picked, &kept, &sealed}) {
        EXPECT_GE(residentKb(mapped->privateCopy), 4000);
        EXPECT_EQ(mapped->privateCopy[fileSize - 4096], 'y');
        EXPECT_EQ(mapped->bytes[fileSize - 1], 'x'); // read in again
        munmap(mapped->bytes, fileSize);
        munmap(mapped->privateCopy, fileSize);
    }
}

} // namespace
} // namespace lumivo
