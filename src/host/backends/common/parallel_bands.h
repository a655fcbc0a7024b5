#pragma once
// A few threads kept for the life of the capturer, that split one piece of picture work (scaling,
// colour conversion) into horizontal bands: a still picture is wanted now, and starting threads for
// each one would cost a good part of what they save.
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace lumivo::host {

class ParallelBands {
public:
    // `threads` bands at most, the calling thread being one of them; 1 runs everything inline.
    explicit ParallelBands(int threads = defaultThreads());
    ~ParallelBands();
    ParallelBands(const ParallelBands&) = delete;
    ParallelBands& operator=(const ParallelBands&) = delete;

    int bands() const { return static_cast<int>(m_helpers.size()) + 1; }

    // Runs work(band, bands()) for every band and returns when all are done.
    void run(const std::function<void(int band, int bands)>& work);

    // The rows [first, end) of band `band` out of `bands` for `rows` rows, band starts rounded to a
    // multiple of `alignment` (2 where chroma rows are shared by two picture rows).
    struct Rows {
        int first, end;
    };
    static Rows rowsOf(int band, int bands, int rows, int alignment = 1);

    // Up to four, never more than the machine's cores.
    static int defaultThreads();

private:
    void serve(int band);

    std::mutex m_mutex;
    std::condition_variable m_start;
    std::condition_variable m_done;
    const std::function<void(int, int)>* m_work = nullptr;
    unsigned long m_round = 0;
    int m_unfinished = 0;
    bool m_stopping = false;
    std::vector<std::thread> m_helpers;
};

} // namespace lumivo::host
