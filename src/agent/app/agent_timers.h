#pragma once
// The agent's periodic timers. Replacing a timer cancels the old one first, so timers never
// stack; every task also runs once at once when its timer starts. A tick starts its task and
// does not wait for it.
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace lumivo {

enum class TimerId { Watchdog, Poll, Schedule, ScreenshotLog, Update, Link };

class AgentTimers {
public:
    using Tick = std::function<void()>;

    // Cancels `id`, then starts it with `period` (a product period, scaled by the clock) and runs
    // `tick` once now.
    void replace(TimerId id, std::chrono::milliseconds period, Tick tick);
    // The same for a task a whole fleet runs against one server: its first run comes at a random
    // point of the first period rather than at once, and every later one after the period varied
    // by up to 10 % either way, so machines started together do not stay in step.
    void replaceSpread(TimerId id, std::chrono::milliseconds period, Tick tick);
    void cancel(TimerId id);
    void cancelAll();
    bool isActive(TimerId id) const;

private:
    std::map<TimerId, std::unique_ptr<QTimer>> m_timers;
};

} // namespace lumivo
