#include "parallel_bands.h"

#include <algorithm>

namespace lumivo::host {

ParallelBands::ParallelBands(int threads)
{
    for (int band = 1; band < std::max(threads, 1); ++band)
        m_helpers.emplace_back([this, band] { serve(band); });
}

ParallelBands::~ParallelBands()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_start.notify_all();
    for (std::thread& helper : m_helpers)
        helper.join();
}

int ParallelBands::defaultThreads()
{
    return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
}

ParallelBands::Rows ParallelBands::rowsOf(int band, int bands, int rows, int alignment)
{
    const auto start = [&](int b) {
        if (b >= bands)
            return rows;
        const long long row = static_cast<long long>(rows) * b / bands;
        return static_cast<int>(row - row % alignment);
    };
    return {start(band), start(band + 1)};
}

void ParallelBands::run(const std::function<void(int band, int bands)>& work)
{
    const int count = bands();
    if (count > 1) {
        std::lock_guard lock(m_mutex);
        m_work = &work;
        m_unfinished = count - 1;
        ++m_round;
    }
    m_start.notify_all();
    work(0, count);
    if (count > 1) {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_unfinished == 0; });
        m_work = nullptr;
    }
}

void ParallelBands::serve(int band)
{
    unsigned long seen = 0;
    for (;;) {
        const std::function<void(int, int)>* work = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_start.wait(lock, [&] { return m_stopping || m_round != seen; });
            if (m_stopping)
                return;
            seen = m_round;
            work = m_work;
        }
        (*work)(band, bands());
        std::lock_guard lock(m_mutex);
        if (--m_unfinished == 0)
            m_done.notify_one();
    }
}

} // namespace lumivo::host
