// The relay's retry waits and the spread that keeps a fleet from reconnecting in step.
#include "app/agent_timers.h"
#include "base/clock.h"
#include "server/relay_retry.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <set>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace std::chrono_literals;

TEST(RelayRetry, DoublesFromThreeSecondsUpToAMinuteSpreadByHalfEitherWay)
{
    struct Case {
        int failures;
        double spread;
        std::chrono::milliseconds wait;
    };
    const Case cases[] = {
        {0, 1.0, 3s},     {1, 1.0, 6s},    {2, 1.0, 12s},     {4, 1.0, 48s},  {5, 1.0, 60s},
        {40, 1.0, 60s},   {-3, 1.0, 3s},   {0, 0.5, 1500ms},  {0, 1.5, 4500ms}, {5, 0.5, 30s},
        {9, 1.4999, 89994ms},
    };
    for (const Case& c : cases)
        EXPECT_EQ(relayRetryDelay(c.failures, c.spread), c.wait) << c.failures << " × " << c.spread;

    // Draws stay in their ranges and do spread: a fleet's waits are not one value.
    double lowest = 2, highest = 0;
    std::chrono::milliseconds shortest = 2s, longest = 0ms;
    for (int i = 0; i < 1000; ++i) {
        const double spread = retrySpread();
        lowest = std::min(lowest, spread);
        highest = std::max(highest, spread);
        const std::chrono::milliseconds below = randomWaitBelow(2s);
        shortest = std::min(shortest, below);
        longest = std::max(longest, below);
    }
    EXPECT_GE(lowest, 0.5);
    EXPECT_LT(highest, 1.5);
    EXPECT_LT(lowest, 0.6);
    EXPECT_GT(highest, 1.4);
    EXPECT_GE(shortest, 0ms);
    EXPECT_LE(longest, 2s);
    EXPECT_LT(shortest, 200ms);
    EXPECT_GT(longest, 1800ms);
}

// A spread timer's first run comes within the first period, not at once, and the later ones
// each after the period give or take a tenth.
TEST(AgentTimers, ASpreadTimerStartsSomewhereInItsPeriodAndVariesEachTick)
{
    AgentClock::instance().setDelayScale(0.001); // a 100 s period in 100 ms
    AgentTimers timers;
    QElapsedTimer clock;
    std::vector<qint64> ticks;
    clock.start();
    timers.replaceSpread(TimerId::Poll, 100s, [&] { ticks.push_back(clock.elapsed()); });
    EXPECT_TRUE(ticks.empty()); // not at once
    EXPECT_TRUE(timers.isActive(TimerId::Poll));
    ASSERT_TRUE(test::waitUntil([&] { return ticks.size() >= 6; }, 10s));
    timers.cancelAll();
    AgentClock::instance().reset();
    EXPECT_LE(ticks.front(), 100 + 200); // within the first period, give or take a loaded machine's lag
    // Five gaps of 90..110 ms each (a coarse timer may fire 5 % early), and not all the same.
    EXPECT_GE(ticks.back() - ticks.front(), 400);
    std::set<qint64> gaps;
    for (std::size_t i = 1; i < ticks.size(); ++i)
        gaps.insert(ticks[i] - ticks[i - 1]);
    EXPECT_GT(gaps.size(), 1u);
}
