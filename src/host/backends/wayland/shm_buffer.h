#pragma once
// A wl_buffer in shared memory (an anonymous memory file), kept while the size and format stay the
// same so that capturing again costs no new mapping.
#include <cstddef>
#include <cstdint>

struct wl_buffer;
struct wl_shm;
struct wl_shm_pool;

namespace lumivo::host::wayland {

class ShmBuffer {
public:
    ShmBuffer() = default;
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    // A buffer of this shape, the current one when it already fits; null when memory or the
    // compositor refuses.
    wl_buffer* ensure(wl_shm* shm, std::uint32_t format, int width, int height, int stride);

    std::uint8_t* pixels() const { return static_cast<std::uint8_t*>(m_memory); }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return m_stride; }

private:
    void release();

    int m_fd = -1;
    void* m_memory = nullptr;
    std::size_t m_size = 0;
    wl_shm_pool* m_pool = nullptr;
    wl_buffer* m_buffer = nullptr;
    std::uint32_t m_format = 0;
    int m_width = 0, m_height = 0, m_stride = 0;
};

} // namespace lumivo::host::wayland
