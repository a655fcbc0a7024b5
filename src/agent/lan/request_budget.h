#pragma once
// The request body bytes the LAN API holds across all its connections. Bodies of requests that
// have not shown the token draw on a smaller share, so strangers can never take the room a
// caller with the token needs, nor grow memory past a fixed sum.
#include "base/input_limits.h"

namespace lumivo {

class RequestBudget {
public:
    // Takes `bytes` more; false (and nothing taken) when that would pass a limit.
    bool take(qsizetype bytes, bool verified)
    {
        if (m_total + bytes > limits::maxBufferedBodyBytes)
            return false;
        if (!verified && m_unverified + bytes > limits::maxUnverifiedBufferedBytes)
            return false;
        m_total += bytes;
        if (!verified)
            m_unverified += bytes;
        return true;
    }
    void give(qsizetype bytes, bool verified)
    {
        m_total -= bytes;
        if (!verified)
            m_unverified -= bytes;
    }
    qsizetype total() const { return m_total; }

private:
    qsizetype m_total = 0;
    qsizetype m_unverified = 0;
};

} // namespace lumivo
