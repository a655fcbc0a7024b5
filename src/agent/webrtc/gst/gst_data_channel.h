#pragma once
// A data channel the browser opened, on webrtcbin's GstWebRTCDataChannel. Messages arrive on
// GStreamer's threads and are delivered on the loop; those that come before the session has seen
// the channel wait until it has.
#include "gst_handles.h"
#include "webrtc/engine.h"

#include <gst/webrtc/webrtc.h>

#include <memory>
#include <vector>

namespace lumivo::webrtc::gst {

class GstDataChannel : public DataChannel, public std::enable_shared_from_this<GstDataChannel> {
public:
    // Creates the wrapper and connects its signals; call on the thread that announced the channel.
    // `onRemoteClose` runs on the loop when the peer closes the channel.
    static std::shared_ptr<GstDataChannel> attach(GstWebRTCDataChannel* channel, std::function<void()> onRemoteClose);
    ~GstDataChannel() override;

    QString label() const override;
    void close() override;

    // On the loop: the session has been told about the channel; held messages go out now.
    void announced();
    // The connection is gone: forget the channel without telling webrtcbin anything.
    void abandon();

private:
    explicit GstDataChannel(GstWebRTCDataChannel* channel, std::function<void()> onRemoteClose);
    void deliver(QByteArray data, bool binary);
    void remoteClosed();
    void release();

    static void onString(GstWebRTCDataChannel*, gchar* text, gpointer data);
    static void onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data);
    static void onClose(GstWebRTCDataChannel*, gpointer data);

    std::unique_ptr<GstWebRTCDataChannel, GObjectUnref> m_channel;
    std::vector<SignalConnection> m_signals;
    std::function<void()> m_onRemoteClose;
    bool m_announced = false;
    bool m_closed = false;
    std::vector<std::pair<QByteArray, bool>> m_held;
};

} // namespace lumivo::webrtc::gst
