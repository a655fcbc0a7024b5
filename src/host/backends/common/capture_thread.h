#pragma once
// The thread that takes still pictures, so the event loop never waits for pixels or JPEG. It
// keeps one `Capturer` (its own connection and buffers) for all its captures and opens a new one
// when the last lost its connection; requests are served in the order they arrive, each answering
// its own future. A `Capturer` is built from the display name and offers connected() and
// capture(const Request&), the capture map or null.
#include "base/json.h"

#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lumivo::host {

template <class Capturer, class Request> class CaptureThread {
public:
    explicit CaptureThread(std::string displayName) : m_displayName(std::move(displayName)), m_thread([this] { run(); })
    {}
    // Finishes the captures already asked for, then ends the thread.
    ~CaptureThread()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // The capture map, or null on any failure.
    QFuture<Json> capture(const Request& request)
    {
        QPromise<Json> promise;
        promise.start();
        QFuture<Json> future = promise.future();
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back({request, std::move(promise)});
        }
        m_wake.notify_one();
        return future;
    }

private:
    struct Job {
        Request request;
        QPromise<Json> promise;
    };

    void run()
    {
        // Created and closed on this thread: its connection is never touched by another one.
        std::unique_ptr<Capturer> capturer;
        for (;;) {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            if (m_jobs.empty())
                return;
            Job job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();

            Json result;
            try {
                if (!capturer || !capturer->connected())
                    capturer = std::make_unique<Capturer>(m_displayName);
                result = capturer->capture(job.request);
            } catch (...) {
                // Out of memory in a buffer or the encoder: this capture fails, the next may not.
                result = nullptr;
            }
            // Every promise gets a result: the awaiting side reads one.
            job.promise.addResult(std::move(result));
            job.promise.finish();
        }
    }

    const std::string m_displayName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lumivo::host
