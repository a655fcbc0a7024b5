#pragma once
// Pointer moves never queue up: at most one move is being injected, and the moves that arrive
// meanwhile collapse into the latest one, which is injected next.
#include "base/json.h"

#include <functional>
#include <optional>

#include <qcorotask.h>

namespace lumivo::webrtc {

class MoveCoalescer {
public:
    using Inject = std::function<QCoro::Task<>(const Json& move)>;

    // Keeps `move` as the pending one. Returns true when no drain runs yet: the caller then runs
    // drain() (without waiting for it).
    bool push(Json move);
    // Injects pending moves one at a time until none is left; failures of `inject` are dropped.
    QCoro::Task<> drain(Inject inject);
    // Drops the pending move; a running drain ends after its current injection.
    void clear() { m_pendingMove.reset(); }

    const std::optional<Json>& pendingMove() const { return m_pendingMove; }
    bool drainingMoves() const { return m_drainingMoves; }

private:
    std::optional<Json> m_pendingMove;
    bool m_drainingMoves = false;
};

} // namespace lumivo::webrtc
