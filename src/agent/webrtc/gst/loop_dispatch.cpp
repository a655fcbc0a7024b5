/*
 * Sends work and timers from GStreamer's threads to the thread of the Qt application object, with
 * queued invocation and single-shot timers.
 */
#include "loop_dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QTimer>

namespace lumivo::webrtc::gst {

void postToLoop(std::function<void()> work)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // A queued connection runs the functor later on the application object's thread, never inline
    // on the calling thread.
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void startLoopTimer(std::chrono::milliseconds limit, std::function<void()> onTimeout)
{
    QTimer::singleShot(limit, Qt::PreciseTimer, QCoreApplication::instance(), std::move(onTimeout));
}

} // namespace lumivo::webrtc::gst
