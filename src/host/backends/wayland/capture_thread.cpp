#include "capture_thread.h"

#include "still_capturer.h"

#include <memory>

namespace lumivo::host::wayland {

CaptureThread::CaptureThread(std::string displayName)
    : m_displayName(std::move(displayName)), m_thread([this] { run(); })
{}

CaptureThread::~CaptureThread()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

QFuture<Json> CaptureThread::capture(const x11::CaptureRequest& request)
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

void CaptureThread::run()
{
    // Created and closed on this thread: its connection is never touched by another one.
    std::unique_ptr<StillCapturer> capturer;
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
                capturer = std::make_unique<StillCapturer>(m_displayName);
            result = capturer->capture(job.request);
        } catch (...) {
            // Out of memory in a buffer or the encoder: this capture fails, the next may not.
            result = nullptr;
        }
        job.promise.addResult(std::move(result));
        job.promise.finish();
    }
}

} // namespace lumivo::host::wayland
