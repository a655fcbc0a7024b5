#pragma once
// Bringing GStreamer's threads back to the agent's event loop. Signals, bus messages and promise
// replies arrive on streaming threads; everything that touches the engine's state runs as a queued
// call on the application object, which lives on the loop for the whole run.
#include "base/errors.h"

#include <QString>
#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>

namespace lumivo::webrtc::gst {

// Queues `work` to run on the agent's event loop; safe from any thread. Dropped when the
// application is already gone.
void postToLoop(std::function<void()> work);

// A one-shot timer on the loop (the application object is its context).
void startLoopTimer(std::chrono::milliseconds limit, std::function<void()> onTimeout);

// The value a GStreamer call hands back later, awaited on the loop. Resolved once: by the
// engine's reply (through postToLoop) or by the time-out, whichever comes first.
template <typename T> class LoopReply {
    struct State {
        std::optional<T> value;
        std::optional<QString> error;
        bool timedOut = false;
        std::coroutine_handle<> waiter;
        QString what;
    };

public:
    // `what` names the call in the time-out text.
    explicit LoopReply(QString what) : m_state(std::make_shared<State>()) { m_state->what = std::move(what); }

    // Thread-safe completers: the result travels to the loop first.
    std::function<void(T)> resolver() const
    {
        return [weak = std::weak_ptr<State>(m_state)](T value) {
            postToLoop([weak, value = std::move(value)]() mutable {
                if (auto state = weak.lock())
                    finish(*state, [&] { state->value = std::move(value); });
            });
        };
    }
    std::function<void(QString)> rejecter() const
    {
        return [weak = std::weak_ptr<State>(m_state)](QString error) {
            postToLoop([weak, error = std::move(error)]() mutable {
                if (auto state = weak.lock())
                    finish(*state, [&] { state->error = std::move(error); });
            });
        };
    }

    // Starts the time-out; call on the loop before awaiting.
    LoopReply& within(std::chrono::milliseconds limit);

    bool await_ready() const noexcept { return done(*m_state); }
    void await_suspend(std::coroutine_handle<> waiter) { m_state->waiter = waiter; }
    T await_resume()
    {
        if (m_state->timedOut)
            throw TimeoutError(m_state->what);
        if (m_state->error)
            throw StateError(*m_state->error);
        return std::move(*m_state->value);
    }

private:
    static bool done(const State& s) { return s.value || s.error || s.timedOut; }
    template <typename Set> static void finish(State& state, Set set)
    {
        if (done(state))
            return;
        set();
        if (auto waiter = std::exchange(state.waiter, {}))
            waiter.resume();
    }
    std::shared_ptr<State> m_state;
};

template <typename T> LoopReply<T>& LoopReply<T>::within(std::chrono::milliseconds limit)
{
    startLoopTimer(limit, [weak = std::weak_ptr<State>(m_state)] {
        if (auto state = weak.lock())
            finish(*state, [&] { state->timedOut = true; });
    });
    return *this;
}

} // namespace lumivo::webrtc::gst
