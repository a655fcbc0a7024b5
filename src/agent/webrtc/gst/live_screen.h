#pragma once
// The live picture of the desktop, as the host provides it to the engine: a GStreamer source of
// raw video of the whole desktop that pushes a frame only when the screen changed (at most at the
// frame rate asked for) and repeats the last picture every few seconds otherwise, so a still
// screen costs next to nothing and a lost packet still heals. The engine never talks to the
// display system itself.
#include <gst/gst.h>

#include <QtGlobal>
#include <memory>

namespace lumivo::webrtc::gst {

class LiveScreen {
public:
    virtual ~LiveScreen() = default;
    // The source element (raw video, its caps carry the desktop's size). This object keeps a
    // reference; the caller adds it to a pipeline. Frames flow once the pipeline plays.
    virtual GstElement* element() = 0;
    virtual void setMaxFrameRate(int framesPerSecond) = 0;
    // Pushes the current picture at once, changed or not: a key frame is due, the peer lost one,
    // or the picture's size or crop changed.
    virtual void requestFrame() = 0;
    // Whether the peer holds each frame back by about the gap before it (it was not asked to show
    // frames on arrival): then the picture repeats often for a few seconds after each change, so
    // the next change is not held back by a long gap. On by default.
    virtual void setPeerHoldsSparseFrames(bool holds) = 0;
    // Captures afresh (a new connection to the display): the recovery when no frames arrive.
    virtual void restart() = 0;
    // How often capture has started (restarts included).
    virtual quint64 captureStarts() const = 0;
};

class LiveScreenFactory {
public:
    virtual ~LiveScreenFactory() = default;
    // Whether the display can be captured now.
    virtual bool canCapture() = 0;
    // A new capture of the whole desktop; throws when the display cannot be captured.
    virtual std::unique_ptr<LiveScreen> open() = 0;
};
using LiveScreenFactoryPtr = std::shared_ptr<LiveScreenFactory>;

} // namespace lumivo::webrtc::gst
