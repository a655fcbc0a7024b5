// The coroutine runner every test relies on: values and failures come back, and a coroutine that
// never completes fails the test after the limit instead of hanging it.
#include "base/clock.h"
#include "base/timer_timeout.h"
#include "test_support.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace lumivo;
using namespace lumivo::test;
using namespace std::chrono_literals;

namespace {

QCoro::Task<int> answerAfterATick()
{
    co_await sleepFor(1ms);
    co_return 42;
}

QCoro::Task<> failAfterATick()
{
    co_await sleepFor(1ms);
    throw std::runtime_error("broken");
}

// Waits until the test releases it, long after run() gave up; ending then frees every frame of
// the chain (a suspended coroutine cannot be cancelled).
QCoro::Task<int> waitForRelease(QTimer& release, bool& ended)
{
    co_await timerTimeout(release);
    ended = true;
    co_return 1;
}

} // namespace

TEST(TestRunner, ReturnsTheValueAndRethrowsTheFailure)
{
    EXPECT_EQ(run(answerAfterATick()), 42);
    try {
        run(failAfterATick());
        FAIL() << "run() swallowed the coroutine's failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "broken");
    }
}

TEST(TestRunner, FailsACoroutineThatNeverCompletesAfterTheLimit)
{
    QTimer release;
    release.setSingleShot(true);
    bool ended = false;
    const qint64 started = AgentClock::instance().monotonicMs();
    try {
        run(waitForRelease(release, ended), 200ms);
        FAIL() << "run() returned for a coroutine that never completes";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "test::run: the coroutine did not complete within 200 ms; it awaits something that never happens");
    }
    EXPECT_GE(AgentClock::instance().monotonicMs() - started, 200);
    release.start(0);
    EXPECT_TRUE(waitUntil([&] { return ended; }));
}
