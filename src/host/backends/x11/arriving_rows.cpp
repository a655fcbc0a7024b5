#include "arriving_rows.h"

namespace lumivo::host::x11 {

ArrivingRows::ArrivingRows(int height, int pieces, Rows rowsOf, Fetch fetch, Arrived arrived)
    : m_height(height), m_pieces(pieces), m_rowsOf(std::move(rowsOf)), m_fetch(std::move(fetch)),
      m_arrived(std::move(arrived))
{}

bool ArrivingRows::waitFor(int end)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_rowsThere >= end || m_nextPiece >= m_pieces)
            return !m_failed;
        if (m_fetching) {
            m_changed.wait(lock);
            continue;
        }
        // This thread fetches the next piece; the others wait meanwhile. After a failure the
        // remaining pieces are still taken, so no reply is left behind.
        m_fetching = true;
        const int piece = m_nextPiece;
        const bool failedBefore = m_failed;
        lock.unlock();
        const bool came = m_fetch(piece);
        const auto [first, last] = m_rowsOf(piece);
        if (came && !failedBefore && m_arrived)
            m_arrived(first, last);
        lock.lock();
        m_fetching = false;
        ++m_nextPiece;
        m_rowsThere = last;
        m_failed = m_failed || !came;
        m_changed.notify_all();
    }
}

} // namespace lumivo::host::x11
