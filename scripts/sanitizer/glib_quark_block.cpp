// Linked into every program of the sanitized build (LUMIVO_SANITIZE): tells LeakSanitizer that
// GLib's first quark block is GLib's to keep.
// GLib's constructor allocates the first block of its quark table (2048 string pointers) while the
// library loads. Once a process has more quarks than that (GStreamer registers thousands of type
// and property names), GLib copies the table into a larger block and leaves the old one behind on
// purpose: a reader on another thread may still be using it. GLib is built without frame pointers,
// so that leak's stack stops at g_malloc, and a suppression matching it would hide every GLib or
// GStreamer object our code forgets to release. Instead, right after GLib has loaded (before it has
// that many quarks), its table pointer, found among GLib's own variables, names the exact block.
#include <link.h>

#include <dlfcn.h>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" {
// The sanitizer runtime's allocator queries (GCC ships no header for them).
int __sanitizer_get_ownership(const volatile void* pointer);
size_t __sanitizer_get_allocated_size(const volatile void* pointer);

// Named by the link option -u so the linker takes this file out of its archive.
void lumivo_glib_quark_block() {}
}

namespace {

constexpr size_t kFirstBlockSize = 2048 * sizeof(char*);

struct Search {
    const char* quarkOne = nullptr; // the first quark's text, when there is one yet
    void* block = nullptr;
    int matches = 0;
};

// The table's first block: allocated, of the first block's size, its slot 0 empty (quark 0 is no
// quark) and its slot 1 the first quark's text.
bool isFirstQuarkBlock(void* candidate, const Search& search)
{
    if (!candidate || !__sanitizer_get_ownership(candidate) ||
        __sanitizer_get_allocated_size(candidate) != kFirstBlockSize)
        return false;
    const auto* slots = static_cast<const char* const*>(candidate);
    return slots[0] == nullptr && (!search.quarkOne || slots[1] == search.quarkOne);
}

int searchGlibVariables(dl_phdr_info* library, size_t, void* data)
{
    if (!library->dlpi_name || !std::strstr(library->dlpi_name, "/libglib-2.0.so"))
        return 0;
    auto& search = *static_cast<Search*>(data);
    for (int i = 0; i < library->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = library->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD || !(segment.p_flags & PF_W))
            continue;
        uintptr_t at = library->dlpi_addr + segment.p_vaddr;
        const uintptr_t end = at + segment.p_memsz;
        at = (at + alignof(void*) - 1) & ~uintptr_t(alignof(void*) - 1);
        for (; at + sizeof(void*) <= end; at += sizeof(void*)) {
            void* candidate = *reinterpret_cast<void* const*>(at);
            if (isFirstQuarkBlock(candidate, search)) {
                search.block = candidate;
                ++search.matches;
            }
        }
    }
    return 1;
}

__attribute__((constructor)) void ignoreGlibFirstQuarkBlock()
{
    using QuarkToString = const char* (*)(unsigned);
    const auto quarkToString = reinterpret_cast<QuarkToString>(dlsym(RTLD_DEFAULT, "g_quark_to_string"));
    if (!quarkToString)
        return; // no GLib in this process
    Search search;
    search.quarkOne = quarkToString(1);
    dl_iterate_phdr(searchGlibVariables, &search);
    // Anything but one match is left alone: a leak reported is better than one hidden by a guess.
    if (search.matches == 1)
        __lsan_ignore_object(search.block);
}

} // namespace
