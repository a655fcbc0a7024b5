#pragma once
// Work the agent starts and does not wait for (timer ticks, the power sequence). Tracking it lets
// the agent wind down safely: nothing may resume into an agent that is gone.
#include <chrono>
#include <qcorotask.h>

namespace lumivo {

class BackgroundTasks {
public:
    // Takes a started task; its failure, if any, is logged and goes no further (such tasks report
    // to the user on their own).
    void spawn(QCoro::Task<> task);
    int running() const { return m_running; }
    // Runs the event loop until no task is left or `limit` passes; returns whether all ended.
    bool waitIdle(std::chrono::milliseconds limit);

private:
    QCoro::Task<> track(QCoro::Task<> task);
    int m_running = 0;
};

} // namespace lumivo
