#include "platform/clean_file_pages.h"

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
    bool readOnlyFile = false;
    bool noCopies = false; // its "Anonymous:" line read, and 0 kB
    bool refused = false;  // a private copy, locked pages or device memory seen
    std::string path;

    bool clean() const { return readOnlyFile && noCopies && !refused; }
};

bool hasVmFlag(std::string_view flags, std::string_view flag)
{
    for (size_t at = flags.find(flag); at != std::string_view::npos; at = flags.find(flag, at + 1))
        if (flags[at - 1] == ' ' && (at + flag.size() == flags.size() || flags[at + flag.size()] == ' '))
            return true;
    return false;
}

// This process's mappings from /proc/self/smaps: a line "start-end perms offset dev inode path"
// per mapping, then its "Name: value" lines, "VmFlags:" last.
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
            // Inode 0 is anonymous memory; a writable mapping may be written any moment, by any thread.
            mapping.readOnlyFile = inode != 0 && perms[0] == 'r' && perms[1] != 'w' && pathAt > 0 &&
                                   static_cast<size_t>(pathAt) < line.size() && line[pathAt] == '/';
            if (mapping.readOnlyFile)
                mapping.path = line.substr(pathAt);
            found.push_back(std::move(mapping));
            continue;
        }
        if (found.empty() || !found.back().readOnlyFile)
            continue;
        Mapping& current = found.back();
        unsigned long kb = 0;
        // A read-only mapping may still hold pages copied before it was sealed (relocated library
        // data) or written through a debugger: they exist nowhere else.
        if (std::sscanf(line.c_str(), "Anonymous: %lu", &kb) == 1) {
            current.noCopies = kb == 0;
            current.refused = current.refused || kb > 0;
        } else if (std::sscanf(line.c_str(), "Locked: %lu", &kb) == 1 && kb > 0) {
            current.refused = true;
        } else if (line.starts_with("VmFlags:")) {
            // Device memory and huge pages are not a file's cached pages; locked pages stay put.
            for (const std::string_view flag : {"pf", "io", "ht", "lo"})
                current.refused = current.refused || hasVmFlag(line, flag);
        }
    }
    return found;
}

} // namespace

std::size_t dropCleanFilePages(const std::function<bool(std::string_view path)>& picked)
{
    std::size_t dropped = 0;
    for (const Mapping& mapping : mappings()) {
        if (!mapping.clean() || !picked(mapping.path))
            continue;
        const std::size_t length = mapping.end - mapping.start;
        // Only the page-table entries go: the file cache keeps the pages, shared or not, so no
        // disk read follows (unlike asking the system to page them out).
        if (madvise(reinterpret_cast<void*>(mapping.start), length, MADV_DONTNEED) == 0)
            dropped += length;
    }
    return dropped;
}

#else

std::size_t dropCleanFilePages(const std::function<bool(std::string_view path)>&)
{
    return 0;
}

#endif

} // namespace lumivo
