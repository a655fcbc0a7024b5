#pragma once
// Waiting for an engine task at most a given (product) time. The task itself cannot be cancelled:
// it runs on, and what it delivers after the limit is handed to `discardLate` so that a capture
// that arrives too late is released instead of running unseen.
#include "base/clock.h"
#include "base/shared_answer.h"

#include <QTimer>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <qcorotask.h>

namespace lumivo::webrtc {

// Starts work that nobody waits for (the agent tracks it so it ends before the agent does).
using Spawner = std::function<void(QCoro::Task<>)>;

namespace detail {

template <typename T> struct TimeLimitState {
    std::shared_ptr<SharedAnswer> answer = std::make_shared<SharedAnswer>();
    QTimer timer;
    std::optional<T> value;
    std::exception_ptr error;
    bool timedOut = false;
    std::function<void(T&)> discardLate;
};

template <typename T> QCoro::Task<> awaitInto(std::shared_ptr<TimeLimitState<T>> state, QCoro::Task<T> task)
{
    try {
        T value = co_await std::move(task);
        if (state->timedOut) {
            if (state->discardLate)
                state->discardLate(value);
            co_return;
        }
        state->value = std::move(value);
    } catch (...) {
        if (state->timedOut)
            co_return;
        state->error = std::current_exception();
    }
    state->timer.stop();
    state->answer->complete(true);
}

} // namespace detail

// The result of `task`, or the failure made by `onTimeout` once `limit` (scaled by the agent's
// clock) has passed first.
template <typename T>
QCoro::Task<T> withTimeLimit(QCoro::Task<T> task, std::chrono::milliseconds limit,
                             std::function<std::exception_ptr()> onTimeout, std::function<void(T&)> discardLate,
                             const Spawner& spawn)
{
    auto state = std::make_shared<detail::TimeLimitState<T>>();
    state->discardLate = std::move(discardLate);
    state->timer.setSingleShot(true);
    state->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&state->timer, &QTimer::timeout, state->answer.get(), [raw = state.get()] {
        raw->timedOut = true;
        raw->answer->complete(false);
    });
    state->timer.start(AgentClock::instance().scaled(limit));
    QCoro::Task<> runner = detail::awaitInto(state, std::move(task));
    if (spawn)
        spawn(std::move(runner));
    // Without a spawner the runner finishes by itself once the task ends.

    const bool inTime = co_await SharedAnswer::wait(state->answer);
    if (!inTime)
        std::rethrow_exception(onTimeout());
    if (state->error)
        std::rethrow_exception(state->error);
    co_return std::move(*state->value);
}

} // namespace lumivo::webrtc
