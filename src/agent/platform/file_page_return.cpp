#include "platform/file_page_return.h"

#if defined(__linux__)
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/mman.h>
#include <vector>
#endif

namespace lumivo {

#if defined(__linux__)

namespace {

struct Mapping {
    unsigned long start = 0;
    unsigned long end = 0;
    bool fileOnly = false; // read-only, file-backed, none of its pages the process's own copy
    std::string path;
};

// This process's mappings from /proc/self/smaps: a line "start-end perms offset dev inode path"
// per mapping, then its "Name: value" lines, among them the kB of private copies ("Anonymous:").
std::vector<Mapping> mappings()
{
    std::vector<Mapping> found;
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    while (std::getline(smaps, line)) {
        Mapping mapping;
        char perms[5] = {};
        unsigned long inode = 0;
        int pathAt = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx %4s %*x %*s %lu %n", &mapping.start, &mapping.end, perms, &inode,
                        &pathAt) == 4) {
            // Inode 0 is anonymous memory; a writable mapping may hold the process's own changes.
            mapping.fileOnly = inode != 0 && perms[1] != 'w' && pathAt > 0 && line[pathAt] == '/';
            if (mapping.fileOnly)
                mapping.path = line.substr(pathAt);
            found.push_back(std::move(mapping));
            continue;
        }
        unsigned long anonymousKb = 0;
        // A read-only mapping may still hold copies made before it was sealed (relocated data).
        if (!found.empty() && std::sscanf(line.c_str(), "Anonymous: %lu", &anonymousKb) == 1 && anonymousKb > 0)
            found.back().fileOnly = false;
    }
    return found;
}

} // namespace

std::size_t returnFilePagesToSystem(const std::function<bool(std::string_view path)>& picked)
{
    std::size_t advised = 0;
    for (const Mapping& mapping : mappings()) {
        if (!mapping.fileOnly || !picked(mapping.path))
            continue;
        const std::size_t length = mapping.end - mapping.start;
        // A kernel before 5.4 refuses (EINVAL) and the pages stay until the system needs them; its
        // "cold" hint is no stand-in, as it leaves them resident. Pages another process maps too
        // stay as well.
        if (madvise(reinterpret_cast<void*>(mapping.start), length, MADV_PAGEOUT) == 0)
            advised += length;
    }
    return advised;
}

#else

std::size_t returnFilePagesToSystem(const std::function<bool(std::string_view path)>&)
{
    return 0;
}

#endif

} // namespace lumivo
