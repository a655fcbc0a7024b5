#pragma once
// How long the relay waits before its next attempt. A fleet that lost its server at the same
// moment must not come back in step: every wait is spread at random around its length, and
// consecutive failures double it up to a minute.
#include <chrono>

namespace lumivo {

// The wait after `failures` consecutive failed or cut-short connections before this one (0 for
// the first): min(60 s, 3 s × 2^failures) × `spread`, where `spread` is drawn from [0.5, 1.5).
std::chrono::milliseconds relayRetryDelay(int failures, double spread);

// A factor drawn from [0.5, 1.5).
double retrySpread();

// `wait` × `spread`, to the millisecond.
std::chrono::milliseconds spreadWait(std::chrono::milliseconds wait, double spread);

// A wait drawn from [0, `longest`).
std::chrono::milliseconds randomWaitBelow(std::chrono::milliseconds longest);

} // namespace lumivo
