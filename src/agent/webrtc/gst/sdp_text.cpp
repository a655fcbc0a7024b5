/*
 * Parses SDP text into an owned GStreamer message and checks its shape, and writes a message back
 * out as text.
 */
#include "sdp_text.h"

#include "base/errors.h"
#include "gst_handles.h"

namespace lumivo::webrtc::gst {

SdpMessageRef parseSdp(const QString& text)
{
    GstSDPMessage* raw = nullptr;
    gst_sdp_message_new(&raw);
    // The message is owned from here, so each throw below frees it.
    SdpMessageRef message(raw);
    const QByteArray utf8 = text.toUtf8();
    const bool parsed = gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(utf8.constData()),
                                                     static_cast<guint>(utf8.size()), message.get()) == GST_SDP_OK;
    const gchar* version = gst_sdp_message_get_version(message.get());
    // Requires version "0" and at least one media section. Each section must also name a media
    // type and list at least one format.
    if (!parsed || !version || g_strcmp0(version, "0") != 0 || gst_sdp_message_medias_len(message.get()) == 0)
        throw ArgumentError(QStringLiteral("not a session description"));
    for (guint i = 0; i < gst_sdp_message_medias_len(message.get()); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message.get(), i);
        if (!gst_sdp_media_get_media(media) || gst_sdp_media_formats_len(media) == 0)
            throw ArgumentError(QStringLiteral("session description with an incomplete media section"));
    }
    return message;
}

QString sdpText(const GstSDPMessage* message)
{
    // A null from GStreamer becomes an empty QString. GCharRef frees the text once it has been
    // copied.
    GCharRef text(gst_sdp_message_as_text(message));
    return text ? QString::fromUtf8(text.get()) : QString();
}

} // namespace lumivo::webrtc::gst
