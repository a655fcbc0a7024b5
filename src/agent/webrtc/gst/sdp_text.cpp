#include "sdp_text.h"

#include "base/errors.h"
#include "gst_handles.h"

namespace lumivo::webrtc::gst {

SdpMessageRef parseSdp(const QString& text)
{
    GstSDPMessage* raw = nullptr;
    gst_sdp_message_new(&raw);
    SdpMessageRef message(raw);
    const QByteArray utf8 = text.toUtf8();
    const bool parsed = gst_sdp_message_parse_buffer(reinterpret_cast<const guint8*>(utf8.constData()),
                                                     static_cast<guint>(utf8.size()), message.get()) == GST_SDP_OK;
    const gchar* version = gst_sdp_message_get_version(message.get());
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
    GCharRef text(gst_sdp_message_as_text(message));
    return text ? QString::fromUtf8(text.get()) : QString();
}

std::optional<int> vp8PayloadType(const GstSDPMessage* message)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(message); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(message, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") != 0)
            continue;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int pt = atoi(gst_sdp_media_get_format(media, f));
            const gchar* rtpmap = nullptr;
            for (guint a = 0; (rtpmap = gst_sdp_media_get_attribute_val_n(media, "rtpmap", a)); ++a) {
                // "96 VP8/90000"
                const QString entry = QString::fromUtf8(rtpmap);
                const int space = entry.indexOf(u' ');
                if (space > 0 && entry.left(space).toInt() == pt &&
                    entry.mid(space + 1).startsWith(QLatin1String("VP8/"), Qt::CaseInsensitive))
                    return pt;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace lumivo::webrtc::gst
