#pragma once
// `co_await timerTimeout(timer)`: resumes after the timer's next timeout, from the event loop.
// QCoro's own QTimer awaiter returns at once while the timer is stopped (a waiter that someone
// else starts later needs to wait), and qCoro(&timer, &QTimer::timeout) hands Qt's private signal
// tag to its slot as a null reference (undefined behaviour).
#include <QObject>
#include <QTimer>

#include <coroutine>

namespace lumivo {

class TimerTimeout {
public:
    explicit TimerTimeout(QTimer& timer) : m_timer(timer) {}
    ~TimerTimeout() { QObject::disconnect(m_connection); }

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        // Queued: the waiter may destroy the timer, which must not happen inside its own signal.
        m_connection = QObject::connect(
            &m_timer, &QTimer::timeout, &m_timer,
            [this, waiter] {
                QObject::disconnect(m_connection);
                waiter.resume();
            },
            Qt::QueuedConnection);
    }
    void await_resume() const noexcept {}

private:
    QTimer& m_timer;
    QMetaObject::Connection m_connection;
};

inline TimerTimeout timerTimeout(QTimer& timer)
{
    return TimerTimeout(timer);
}

} // namespace lumivo
