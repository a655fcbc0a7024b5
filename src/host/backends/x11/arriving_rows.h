#pragma once
// The rows of a picture that arrives in horizontal pieces, top first, for threads that each need
// the rows above some line: the first thread that needs a piece not yet there fetches it, the
// others wait for it, and every piece is fetched exactly once.
#include <condition_variable>
#include <functional>
#include <mutex>

namespace lumivo::host::x11 {

class ArrivingRows {
public:
    // `fetch(piece)` waits for a piece and says whether it came; `arrived(first, end)` runs once
    // for the rows of each piece that came, before any thread may read them.
    using Fetch = std::function<bool(int piece)>;
    using Arrived = std::function<void(int first, int end)>;
    using Rows = std::function<std::pair<int, int>(int piece)>;
    ArrivingRows(int height, int pieces, Rows rowsOf, Fetch fetch, Arrived arrived);

    // Waits until rows [0, end) are there; false once a piece has failed.
    bool waitFor(int end);
    // Fetches whatever is still outstanding; true when every piece came.
    bool finish() { return waitFor(m_height); }

private:
    const int m_height;
    const int m_pieces;
    const Rows m_rowsOf;
    const Fetch m_fetch;
    const Arrived m_arrived;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_nextPiece = 0;
    int m_rowsThere = 0;
    bool m_fetching = false;
    bool m_failed = false;
};

} // namespace lumivo::host::x11
