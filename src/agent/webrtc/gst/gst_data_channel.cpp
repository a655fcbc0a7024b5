/*
 * Wraps a webrtcbin data channel. attach connects three signals whose static handlers copy the
 * payload on GStreamer's thread and post it to the loop with a weak pointer, so a wrapper
 * destroyed in between simply drops it. On the loop, deliver holds messages until announced
 * releases them in order, then passes later ones straight to onMessage. close, abandon and
 * remoteClosed all mark the channel closed and disconnect the signals. Only close emits
 * webrtcbin's "close", only remoteClosed runs m_onRemoteClose, and the destructor closes and then
 * drops the channel reference.
 */
#include "gst_data_channel.h"

#include "loop_dispatch.h"

namespace lumivo::webrtc::gst {

namespace {
using WeakChannel = std::weak_ptr<GstDataChannel>;
}

std::shared_ptr<GstDataChannel> GstDataChannel::attach(GstWebRTCDataChannel* channel,
                                                       std::function<void()> onRemoteClose)
{
    std::shared_ptr<GstDataChannel> wrapper(new GstDataChannel(channel, std::move(onRemoteClose)));
    // The signal handlers hold only this weak pointer, so the GStreamer connections never keep the
    // wrapper alive.
    const WeakChannel weak = wrapper;
    wrapper->m_signals.push_back(connectSignal(channel, "on-message-string", onString, weak));
    wrapper->m_signals.push_back(connectSignal(channel, "on-message-data", onData, weak));
    wrapper->m_signals.push_back(connectSignal(channel, "on-close", onClose, weak));
    return wrapper;
}

GstDataChannel::GstDataChannel(GstWebRTCDataChannel* channel, std::function<void()> onRemoteClose)
    : m_channel(GST_WEBRTC_DATA_CHANNEL(g_object_ref(channel))), m_onRemoteClose(std::move(onRemoteClose))
{}

GstDataChannel::~GstDataChannel()
{
    release();
}

QString GstDataChannel::label() const
{
    if (!m_channel)
        return {};
    gchar* raw = nullptr;
    g_object_get(m_channel.get(), "label", &raw, nullptr);
    // GCharRef takes ownership of the string g_object_get allocated.
    GCharRef label(raw);
    return QString::fromUtf8(label.get());
}

void GstDataChannel::close()
{
    if (m_closed)
        return;
    m_closed = true;
    // Clearing the callback also releases whatever it captured; a later remote close returns early
    // on m_closed anyway.
    m_onRemoteClose = nullptr;
    // Signals first, so no message of a closed channel reaches the session.
    m_signals.clear();
    if (m_channel)
        g_signal_emit_by_name(m_channel.get(), "close");
    m_held.clear();
}

void GstDataChannel::abandon()
{
    m_closed = true;
    m_onRemoteClose = nullptr;
    m_signals.clear();
    m_held.clear();
}

void GstDataChannel::release()
{
    close();
    m_channel.reset();
}

void GstDataChannel::announced()
{
    m_announced = true;
    // The held list is taken out first. Delivery stops if a handler closes the channel or
    // onMessage is unset, and whatever is left is dropped.
    auto held = std::exchange(m_held, {});
    for (auto& [data, binary] : held) {
        if (m_closed || !onMessage)
            break;
        onMessage(data, binary);
    }
}

void GstDataChannel::deliver(QByteArray data, bool binary)
{
    if (m_closed)
        return;
    if (!m_announced) {
        m_held.emplace_back(std::move(data), binary);
        return;
    }
    if (onMessage)
        onMessage(data, binary);
}

void GstDataChannel::remoteClosed()
{
    if (m_closed)
        return;
    // The callback is moved out and the channel is marked closed before the call, so it runs at
    // most once.
    auto onRemoteClose = std::exchange(m_onRemoteClose, {});
    m_closed = true;
    m_signals.clear();
    if (onRemoteClose)
        onRemoteClose();
}

void GstDataChannel::onString(GstWebRTCDataChannel*, gchar* text, gpointer data)
{
    // A null text arrives as an empty text message.
    QByteArray bytes(text ? text : "");
    postToLoop([weak = *static_cast<WeakChannel*>(data), bytes = std::move(bytes)]() mutable {
        if (auto self = weak.lock())
            self->deliver(std::move(bytes), false);
    });
}

void GstDataChannel::onData(GstWebRTCDataChannel*, GBytes* bytes, gpointer data)
{
    gsize size = 0;
    const auto* raw = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
    // Null bytes leave size at 0 and arrive as an empty binary message.
    QByteArray copy(raw, static_cast<qsizetype>(size));
    postToLoop([weak = *static_cast<WeakChannel*>(data), copy = std::move(copy)]() mutable {
        if (auto self = weak.lock())
            self->deliver(std::move(copy), true);
    });
}

void GstDataChannel::onClose(GstWebRTCDataChannel*, gpointer data)
{
    postToLoop([weak = *static_cast<WeakChannel*>(data)] {
        if (auto self = weak.lock())
            self->remoteClosed();
    });
}

} // namespace lumivo::webrtc::gst
