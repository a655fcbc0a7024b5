#include "video_codec.h"

#include <QStringList>
#include <vector>

namespace lumivo::webrtc::gst {

namespace {

// The "key=value" parameters of an fmtp value, keys in lower case.
QString fmtpParameter(const QString& fmtp, const QString& key)
{
    for (const QString& part : fmtp.split(u';', Qt::SkipEmptyParts)) {
        const int equals = part.indexOf(u'=');
        if (equals > 0 && part.left(equals).trimmed().compare(key, Qt::CaseInsensitive) == 0)
            return part.mid(equals + 1).trimmed();
    }
    return {};
}

// The value of the attribute `name` ("rtpmap", "fmtp") for payload type `pt`, without the type.
QString attributeFor(const GstSDPMedia* media, const char* name, int pt)
{
    const gchar* value = nullptr;
    for (guint a = 0; (value = gst_sdp_media_get_attribute_val_n(media, name, a)); ++a) {
        const QString entry = QString::fromUtf8(value);
        const int space = entry.indexOf(u' ');
        if (space > 0 && entry.left(space).toInt() == pt)
            return entry.mid(space + 1).trimmed();
    }
    return {};
}

} // namespace

bool h264FormatUsable(const QString& fmtp)
{
    // Single-NAL mode cannot carry a 1080p key frame in packets of the path's size.
    if (fmtpParameter(fmtp, QStringLiteral("packetization-mode")) != QLatin1String("1"))
        return false;
    // Without a profile the format is baseline (RFC 6184's default).
    const QString profileLevel = fmtpParameter(fmtp, QStringLiteral("profile-level-id"));
    if (profileLevel.isEmpty())
        return true;
    bool ok = false;
    const uint value = profileLevel.toUInt(&ok, 16);
    if (!ok || profileLevel.size() != 6)
        return false;
    // Baseline, main and high decoders all take constrained baseline; the high 10 / 4:2:2 / 4:4:4
    // and extended profiles are not this encoder's output.
    const uint profile = value >> 16;
    return profile == 0x42 || profile == 0x4d || profile == 0x64;
}

std::optional<VideoFormat> chooseVideoFormat(const GstSDPMessage* offer, bool h264Available)
{
    for (guint i = 0; i < gst_sdp_message_medias_len(offer); ++i) {
        const GstSDPMedia* media = gst_sdp_message_get_media(offer, i);
        if (g_strcmp0(gst_sdp_media_get_media(media), "video") != 0)
            continue;
        std::optional<VideoFormat> vp8;
        std::optional<VideoFormat> h264;
        std::optional<VideoFormat> constrainedBaseline;
        for (guint f = 0; f < gst_sdp_media_formats_len(media); ++f) {
            const int pt = atoi(gst_sdp_media_get_format(media, f));
            const QString rtpmap = attributeFor(media, "rtpmap", pt);
            if (!vp8 && rtpmap.startsWith(QLatin1String("VP8/"), Qt::CaseInsensitive))
                vp8 = VideoFormat{VideoCodec::Vp8, pt};
            if (!h264Available || !rtpmap.startsWith(QLatin1String("H264/"), Qt::CaseInsensitive))
                continue;
            const QString fmtp = attributeFor(media, "fmtp", pt);
            if (!h264FormatUsable(fmtp))
                continue;
            if (!h264)
                h264 = VideoFormat{VideoCodec::H264, pt};
            // The format that names exactly what is sent is the browser's surest decoder.
            if (!constrainedBaseline && fmtpParameter(fmtp, QStringLiteral("profile-level-id"))
                                            .startsWith(QLatin1String("42e0"), Qt::CaseInsensitive))
                constrainedBaseline = VideoFormat{VideoCodec::H264, pt};
        }
        if (constrainedBaseline)
            return constrainedBaseline;
        if (h264)
            return h264;
        return vp8;
    }
    return std::nullopt;
}

QString encodingName(VideoCodec codec)
{
    return codec == VideoCodec::H264 ? QStringLiteral("H264") : QStringLiteral("VP8");
}

} // namespace lumivo::webrtc::gst
