#pragma once
// Runs the event loop until a condition holds, for at most a time-out; every wait in these
// tests is bounded by it.
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

namespace mgmt_test {

inline constexpr int kWaitMs = 5000;

inline bool waitUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace mgmt_test
