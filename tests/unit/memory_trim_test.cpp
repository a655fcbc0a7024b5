// The heap's free pages really go back to the system: memory freed between blocks still in use
// stays resident until then.
#include "platform/memory_trim.h"

#include <QFile>
#include <cstdlib>
#include <gtest/gtest.h>
#include <vector>

namespace lumivo {
namespace {

long residentAnonymousKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("RssAnon:"))
            return line.mid(8).trimmed().split(' ').first().toLong();
    return -1;
}

TEST(MemoryTrim, FreedHeapBetweenLiveBlocksIsHandedBack)
{
    if (residentAnonymousKb() < 0)
        GTEST_SKIP() << "no /proc/self/status on this system";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer's allocator holds freed blocks in quarantine, out of the C library's reach";
#endif
    // 32 MB in small blocks (below the allocator's mmap threshold); every eighth stays in use, so
    // the heap cannot shrink by itself and the gaps between hold whole free pages.
    std::vector<char*> blocks;
    for (int i = 0; i < 8192; ++i) {
        auto* block = static_cast<char*>(std::malloc(4000));
        for (int offset = 0; offset < 4000; offset += 512)
            block[offset] = 1;
        blocks.push_back(block);
    }
    for (size_t i = 0; i < blocks.size(); ++i)
        if (i % 8 != 0)
            std::free(blocks[i]);
    const long before = residentAnonymousKb();

    returnFreedHeapToSystem();
    EXPECT_LT(residentAnonymousKb(), before - 16 * 1024);
    for (size_t i = 0; i < blocks.size(); i += 8)
        std::free(blocks[i]);
}

} // namespace
} // namespace lumivo
