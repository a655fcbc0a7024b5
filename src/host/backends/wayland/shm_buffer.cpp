#include "shm_buffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

namespace lumivo::host::wayland {

namespace {
// Far beyond any output (8K is 133 MB): a compositor's answer never sizes a mapping past this.
constexpr std::size_t kMaxBufferBytes = std::size_t(512) << 20;
} // namespace

ShmBuffer::~ShmBuffer()
{
    release();
}

void ShmBuffer::release()
{
    if (m_buffer)
        wl_buffer_destroy(m_buffer);
    if (m_pool)
        wl_shm_pool_destroy(m_pool);
    if (m_memory)
        munmap(m_memory, m_size);
    if (m_fd >= 0)
        close(m_fd);
    m_buffer = nullptr;
    m_pool = nullptr;
    m_memory = nullptr;
    m_fd = -1;
    m_size = 0;
    m_width = m_height = m_stride = 0;
}

wl_buffer* ShmBuffer::ensure(wl_shm* shm, std::uint32_t format, int width, int height, int stride)
{
    if (m_buffer && format == m_format && width == m_width && height == m_height && stride == m_stride)
        return m_buffer;
    release();
    if (!shm || width <= 0 || height <= 0 || stride < width * 4)
        return nullptr;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    if (size > kMaxBufferBytes)
        return nullptr;
    m_fd = memfd_create("lumivo-screencopy", MFD_CLOEXEC);
    if (m_fd < 0 || ftruncate(m_fd, static_cast<off_t>(size)) != 0) {
        release();
        return nullptr;
    }
    m_memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (m_memory == MAP_FAILED) {
        m_memory = nullptr;
        release();
        return nullptr;
    }
    m_size = size;
    m_pool = wl_shm_create_pool(shm, m_fd, static_cast<std::int32_t>(size));
    m_buffer = wl_shm_pool_create_buffer(m_pool, 0, width, height, stride, format);
    m_format = format;
    m_width = width;
    m_height = height;
    m_stride = stride;
    return m_buffer;
}

} // namespace lumivo::host::wayland
