#pragma once
// The thread that copies and encodes still pictures, so the event loop never waits for the
// compositor or JPEG. It keeps one connection and one set of buffers for all its captures;
// requests are served in the order they arrive, each answering its own future.
#include "../x11/capture_request.h"
#include "base/json.h"

#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace lumivo::host::wayland {

class CaptureThread {
public:
    explicit CaptureThread(std::string displayName);
    // Finishes the captures already asked for, then ends the thread.
    ~CaptureThread();
    CaptureThread(const CaptureThread&) = delete;
    CaptureThread& operator=(const CaptureThread&) = delete;

    // The capture map, or null on any failure.
    QFuture<Json> capture(const x11::CaptureRequest& request);

private:
    struct Job {
        x11::CaptureRequest request;
        QPromise<Json> promise;
    };

    void run();

    const std::string m_displayName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace lumivo::host::wayland
