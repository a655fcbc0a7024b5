#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace lumivo {

// Takes the resident pages of read-only file mappings (library code, fonts) whose path `picked`
// accepts out of this process's page tables. The pages stay in the system's file cache: the next
// touch maps them in again without reading the disk, and the system may reclaim them when it needs
// the memory. Only mappings that hold nothing of the process's own are touched: not writable, no
// private copy of any page (relocated library data, a page a debugger patched), no device or
// locked memory; dropping one of those would lose what the process wrote.
// Call it on the thread that owns the picked files: a picked mapping unmapped by another thread
// while the pages are dropped could have its addresses reused. Returns the bytes of the mappings
// dropped (0 where the system offers no way to do it).
std::size_t dropCleanFilePages(const std::function<bool(std::string_view path)>& picked);

} // namespace lumivo
