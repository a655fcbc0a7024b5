#include "server/relay_retry.h"

#include "base/delays.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>

namespace lumivo {

std::chrono::milliseconds relayRetryDelay(int failures, double spread)
{
    const double first = static_cast<double>(std::chrono::milliseconds(delays::relayRetry).count());
    const double longest = static_cast<double>(std::chrono::milliseconds(delays::relayLongestRetry).count());
    // Past 2^5 the cap holds anyway; the exponent stays small so nothing overflows.
    const double doubled = first * std::ldexp(1.0, std::clamp(failures, 0, 16));
    return spreadWait(std::chrono::milliseconds(std::llround(std::min(longest, doubled))), spread);
}

double retrySpread() { return 0.5 + QRandomGenerator::global()->generateDouble(); }

std::chrono::milliseconds spreadWait(std::chrono::milliseconds wait, double spread)
{
    return std::chrono::milliseconds(std::llround(static_cast<double>(wait.count()) * spread));
}

std::chrono::milliseconds randomWaitBelow(std::chrono::milliseconds longest)
{
    return std::chrono::milliseconds(
        std::llround(static_cast<double>(longest.count()) * QRandomGenerator::global()->generateDouble()));
}

} // namespace lumivo
