#pragma once
// Owning handles for the GStreamer and GLib objects the engine keeps, so every reference taken is
// released exactly once, whichever way a function leaves.
#include <gst/gst.h>

#include <memory>
#include <utility>

namespace lumivo::webrtc::gst {

struct ObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            gst_object_unref(object);
    }
};
struct GObjectUnref {
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
struct CapsUnref {
    void operator()(GstCaps* caps) const { gst_caps_unref(caps); }
};
struct StructureFree {
    void operator()(GstStructure* structure) const { gst_structure_free(structure); }
};
struct PromiseUnref {
    void operator()(GstPromise* promise) const { gst_promise_unref(promise); }
};
struct GFreeDeleter {
    void operator()(gpointer memory) const { g_free(memory); }
};

using ElementRef = std::unique_ptr<GstElement, ObjectUnref>;
using PadRef = std::unique_ptr<GstPad, ObjectUnref>;
using BusRef = std::unique_ptr<GstBus, ObjectUnref>;
using CapsRef = std::unique_ptr<GstCaps, CapsUnref>;
using StructureRef = std::unique_ptr<GstStructure, StructureFree>;
using PromiseRef = std::unique_ptr<GstPromise, PromiseUnref>;
using GCharRef = std::unique_ptr<gchar, GFreeDeleter>;

// Takes a new reference on `element` (e.g. one a bin holds) for as long as the handle lives.
inline ElementRef refElement(GstElement* element)
{
    return ElementRef(element ? GST_ELEMENT(gst_object_ref(element)) : nullptr);
}

// A signal handler that is disconnected when the handle goes. The instance is referenced weakly:
// the owner releases it after the handle.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_instance(instance), m_id(id) {}
    ~SignalConnection() { disconnect(); }
    SignalConnection(SignalConnection&& other) noexcept
        : m_instance(std::exchange(other.m_instance, nullptr)), m_id(std::exchange(other.m_id, 0))
    {}
    SignalConnection& operator=(SignalConnection&& other) noexcept
    {
        if (this != &other) {
            disconnect();
            m_instance = std::exchange(other.m_instance, nullptr);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;

    void disconnect()
    {
        if (m_instance && m_id && g_signal_handler_is_connected(m_instance, m_id))
            g_signal_handler_disconnect(m_instance, m_id);
        m_instance = nullptr;
        m_id = 0;
    }

private:
    gpointer m_instance = nullptr;
    gulong m_id = 0;
};

// Connects `callback` with a heap copy of `data` that GLib frees once the handler can no longer
// run, which may be after the disconnection when an emission is in flight on another thread.
template <typename Data, typename Callback>
SignalConnection connectSignal(gpointer instance, const char* signal, Callback callback, Data data)
{
    const gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(callback), new Data(std::move(data)),
        [](gpointer d, GClosure*) { delete static_cast<Data*>(d); }, GConnectFlags(0));
    return SignalConnection(instance, id);
}

} // namespace lumivo::webrtc::gst
