#include "webrtc/move_coalescer.h"

namespace lumivo::webrtc {

bool MoveCoalescer::push(Json move)
{
    m_pendingMove = std::move(move);
    if (m_drainingMoves)
        return false;
    m_drainingMoves = true;
    return true;
}

QCoro::Task<> MoveCoalescer::drain(Inject inject)
{
    while (m_pendingMove) {
        const Json move = std::move(*m_pendingMove);
        m_pendingMove.reset();
        try {
            co_await inject(move);
        } catch (...) {
            // A lost move is harmless: the next one carries the current position.
        }
    }
    m_drainingMoves = false;
}

} // namespace lumivo::webrtc
