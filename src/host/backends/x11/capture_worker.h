#pragma once
// The thread that captures and encodes, so the event loop never waits for pixels or JPEG. It
// keeps one X connection and one set of buffers for all its captures; requests are served in
// the order they arrive, each answering its own future.
#include "capture_request.h"
#include "base/json.h"

#include <QFuture>
#include <QPromise>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace lumivo::host::x11 {

class CaptureWorker {
public:
    explicit CaptureWorker(std::string displayName);
    // Finishes the captures already asked for, then ends the thread.
    ~CaptureWorker();
    CaptureWorker(const CaptureWorker&) = delete;
    CaptureWorker& operator=(const CaptureWorker&) = delete;

    // The capture map, or null on any failure.
    QFuture<Json> capture(const CaptureRequest& request);

private:
    struct Job {
        CaptureRequest request;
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

} // namespace lumivo::host::x11
