#include "base/background_tasks.h"

#include "base/logging.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace lumivo {

void BackgroundTasks::spawn(QCoro::Task<> task) { track(std::move(task)); }

QCoro::Task<> BackgroundTasks::track(QCoro::Task<> task)
{
    ++m_running;
    try {
        co_await std::move(task);
    } catch (...) {
        // Kept from ending the agent, but never silent: the task did not report this one itself.
        qCWarning(lcBase).noquote() << "background task failed:" << failureText(std::current_exception());
    }
    --m_running;
}

bool BackgroundTasks::waitIdle(std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    while (m_running > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return m_running == 0;
}

} // namespace lumivo
