#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace lumivo {

// Hands back the resident pages of read-only file mappings (library code, fonts) whose path
// `picked` accepts. They are clean copies of the file, so the system drops them at once and reads
// them in again when next touched. Anonymous and writable mappings are never asked about or touched.
// Returns the bytes of the mappings advised (0 where the system offers no way to do it).
std::size_t returnFilePagesToSystem(const std::function<bool(std::string_view path)>& picked);

} // namespace lumivo
